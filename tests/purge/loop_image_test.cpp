// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "dirlist/browser.h"
#include "purge/purge_scratch.h"
#include "tests/purge/private_name_racer.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/bindfs_mount.h"
#include "tests/support/other_process.h"

// The proof on a real file system: what a purge leaves on the disk. A small
// ext4 image is mounted through a loop device; after the purge and the
// unmount, the raw image may not hold the purged file's contents anywhere,
// while a twin file removed with a plain unlink can still be found there.
namespace purge_test {
namespace {

constexpr std::size_t kFileBytes = 256 * 1024;

std::string repeated(const std::string& marker, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += marker;
    out.resize(bytes);
    return out;
}

// Written and flushed, so that its blocks hold it on the disk before the test goes on.
void write_durably(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

std::string read_image(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// What the shell command prints, its last newline dropped; "" when it fails.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
    if (::pclose(pipe) != 0) return "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Mounted for the test's lifetime at most, and its loop device freed,
// whatever the test left open on it.
class LoopMount {
  public:
    explicit LoopMount(std::filesystem::path mount_point) : m_point(std::move(mount_point)) {}
    ~LoopMount() { release(); }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // An image, through a loop device of its own.
    bool mount(const std::filesystem::path& image, const std::string& type = "ext4",
               const std::string& options = "") {
        if (m_loop.empty())
            m_loop = command_output("losetup --find --show '" + image.string() + "'");
        if (m_loop.empty()) return false;
        return mount_source(m_loop, type, options);
    }
    // Any source: a device, or "overlay" with its directories in the options.
    bool mount_source(const std::string& source, const std::string& type,
                      const std::string& options) {
        const std::string command = "mount -t " + type +
                                    (options.empty() ? "" : " -o '" + options + "'") + " '" +
                                    source + "' '" + m_point.string() + "' >/dev/null 2>&1";
        m_mounted = std::system(command.c_str()) == 0;
        return m_mounted;
    }
    bool unmount() {
        if (m_mounted && ::umount(m_point.c_str()) == 0) m_mounted = false;
        return !m_mounted;
    }
    bool mounted() const { return m_mounted; }
    // The loop device, "" before the first mount of an image.
    const std::string& device() const { return m_loop; }

  private:
    // A file system still in use is detached from the tree at once and goes
    // when its last file is closed; the loop device, told to go, goes with it.
    void release() {
        if (!unmount()) ::umount2(m_point.c_str(), MNT_DETACH);
        m_mounted = false;
        if (!m_loop.empty()) {
            if (std::system(("losetup -d '" + m_loop + "' 2>/dev/null").c_str()) != 0) {
                ADD_FAILURE() << "loop device " << m_loop << " was not freed";
            }
        }
    }

    std::filesystem::path m_point;
    std::string m_loop;
    bool m_mounted = false;
};

class LoopImageTest : public PurgeFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
        image = dir / "disk.img";
        mounted = dir / "mnt";
        std::filesystem::create_directory(mounted);
    }

    // A sparse image of the size, made by the command with the image's name appended.
    bool make_image(std::size_t mebibytes, const std::string& mkfs) {
        std::ofstream(image).close();
        std::filesystem::resize_file(image, mebibytes * 1024 * 1024);
        return run_on_image(mkfs);
    }
    // The command with the image's name appended, quietly.
    bool run_on_image(const std::string& command) const {
        const std::string line = command + " '" + image.string() + "' >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }
    // The mount options that /proc/self/mountinfo shows for the mount point.
    std::string mount_options() const {
        std::ifstream mountinfo("/proc/self/mountinfo");
        const std::string wanted = " " + mounted.string() + " ";
        std::string line;
        while (std::getline(mountinfo, line)) {
            if (line.find(wanted) != std::string::npos) return line.substr(line.rfind(' ') + 1);
        }
        return "";
    }

    // P on the mounted directory: the refusal screen, and why on row 1,
    // which begins with the text given. The record's line, its newline dropped.
    std::string expect_refused(const std::string& file_system) {
        return expect_refused(file_system, mounted);
    }
    std::string expect_refused(const std::string& file_system, const std::filesystem::path& where) {
        start("", where.string());
        host.type_text("k");
        EXPECT_EQ(purge(), Ending::Aborted);
        const Frame* refusal = find_frame(frames(), 0, 0, "Sorry, you must be in real Dos mode");
        if (refusal == nullptr) {
            ADD_FAILURE() << "no refusal screen";
            reset_machine();
            return "";
        }
        const std::string why = refusal->text(1);
        EXPECT_EQ(why.rfind(file_system, 0), 0u) << why;
        EXPECT_TRUE(attribute_is(*refusal, 1, 0, static_cast<int>(file_system.size()) - 1, 0x07));
        EXPECT_EQ(refusal->text(2, 0, 14), " PRESS ANY KEY");
        // After the exit too, the record says why nothing was purged.
        const std::string line = why.substr(0, why.find_last_not_of(' ') + 1);
        EXPECT_EQ(host.record(), record_start() + "purged nothing: " + line + "\n");
        std::string record = host.record();
        record.pop_back();
        reset_machine();
        return record;
    }

    enum class Chosen { ByName, Marked };
    // Purges SECRET.DAT, the one file listed, named at the prompt or marked
    // in the browser, and answers the notice that follows.
    void purge_secret(Chosen chosen) {
        if (chosen == Chosen::ByName) {
            type_line("SECRET.DAT");
            host.type_text("Yk");
            EXPECT_EQ(purge(), Ending::Returned);
            return;
        }
        host.type_text("SM");
        host.type(kEsc);
        host.type_text("P");
        host.type(kEnter);
        host.type_text("YkX");
        run_main_loop({{'S', dirlist::browse_sorted}});
    }

    std::filesystem::path image;
    std::filesystem::path mounted;
};

// On ext4 as made, and with inodes too small for birth times, where the
// identity rests on the change time and the inode's generation.
TEST_F(LoopImageTest, PurgedContentsAreGoneFromTheDiskUnlinkedOnesAreNot) {
    for (const char* make : {"mkfs.ext4 -q -F", "mkfs.ext4 -q -F -I 128"}) {
        SCOPED_TRACE(make);
        if (!make_image(16, make)) GTEST_SKIP() << "mkfs.ext4 is not available";
        LoopMount mount(mounted);
        if (!mount.mount(image))
            GTEST_SKIP() << "cannot mount an ext4 image through a loop device here";

        // The image starts out as zeros, so a marker found later came from these files.
        const std::string purged_marker = "<<the purged file's own words>>";
        const std::string twin_marker = "<<the unlinked twin's own words>>";
        write_durably(mounted / "SECRET.DAT", repeated(purged_marker, kFileBytes));
        write_durably(mounted / "TWIN.DAT", repeated(twin_marker, kFileBytes));

        start("", mounted.string());
        type_line("SECRET.DAT");
        host.type_text("Y");
        EXPECT_EQ(purge(), Ending::Returned);
        EXPECT_FALSE(std::filesystem::exists(mounted / "SECRET.DAT"));
        std::filesystem::remove(mounted / "TWIN.DAT");
        // The program's directory handle would keep the file system busy.
        reset_machine();
        ASSERT_TRUE(mount.unmount());

        const std::string disk = read_image(image);
        ASSERT_GT(disk.size(), kFileBytes);
        EXPECT_EQ(disk.find(purged_marker), std::string::npos)
            << "the purged contents are on the disk";
        EXPECT_NE(disk.find(twin_marker), std::string::npos)
            << "an unlinked file's contents should still be on the disk, else the test proves "
               "nothing";
    }
}

// FS_IOC_GETFLAGS of the file; 0 where the file system has none.
int inode_flags(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    if (fd >= 0) ::close(fd);
    return flags;
}

// The file's bytes and modification time, which a refused purge leaves alone.
struct Untouched {
    std::string bytes;
    std::filesystem::file_time_type written;
};

Untouched look_at(const std::filesystem::path& path) {
    return {read_image(path), std::filesystem::last_write_time(path)};
}

void expect_untouched(const std::filesystem::path& path, const Untouched& before) {
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(read_image(path), before.bytes) << path;
    EXPECT_EQ(std::filesystem::last_write_time(path), before.written) << path;
}

// Data journalling is found however it is set: by the mount, or by the
// superblock's default mount options, which the mount's options do not show.
TEST_F(LoopImageTest, CopyOnWriteAndJournalledDataAreRefusedBeforeAnyOpen) {
    struct Case {
        const char* label;
        const char* mkfs;
        std::size_t mebibytes;
        const char* tune;  // run on the image before it is mounted; "" for none
        const char* type;
        const char* options;
        const char* file_system;
    } const kCases[] = {
        {"btrfs", "mkfs.btrfs -q -f", 128, "", "btrfs", "", "btrfs"},
        {"ext4 mounted data=journal", "mkfs.ext4 -q -F", 16, "", "ext4", "data=journal", "ext4"},
        {"ext4 journal_data by default", "mkfs.ext4 -q -F", 16, "tune2fs -o journal_data", "ext4",
         "", "ext4"},
        {"ext3 mounted data=journal", "mkfs.ext3 -q -F", 16, "", "ext3", "data=journal", "ext3"},
        {"ext3 journal_data by default", "mkfs.ext3 -q -F", 16, "tune2fs -o journal_data", "ext3",
         "", "ext3"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        if (!make_image(c.mebibytes, c.mkfs) || (*c.tune != '\0' && !run_on_image(c.tune))) {
            std::cerr << "skipped " << c.label << ": " << c.mkfs << " or tune2fs failed\n";
            continue;
        }
        LoopMount mount(mounted);
        if (!mount.mount(image, c.type, c.options)) {
            std::cerr << "skipped " << c.label << ": cannot mount " << c.type << " here\n";
            continue;
        }
        if (*c.tune != '\0') {
            EXPECT_EQ(mount_options().find("data=journal"), std::string::npos)
                << "the mount shows the data mode, so this proves little";
        }
        write_durably(mounted / "SECRET.DAT", repeated("<<secret>>", kFileBytes));
        const Untouched before = look_at(mounted / "SECRET.DAT");
        expect_refused(c.file_system);
        expect_untouched(mounted / "SECRET.DAT", before);
        ASSERT_TRUE(mount.unmount());
    }
}

// The journal keeps what passes through it: a file with the journal flag,
// whatever the mount's data mode, and a file stored inside its inode, in
// every data mode. A file of its own blocks on the same file system is purged.
TEST_F(LoopImageTest, AFileWhoseContentsTheJournalCopiesIsRefused) {
    enum class Flag { None, JournalData };
    struct Case {
        const char* label;
        const char* mkfs;
        const char* options;
        std::size_t bytes;
        Flag flag;
        const char* reason;  // nullptr: purged
    } const kCases[] = {
        {"the journal flag", "mkfs.ext4 -q -F", "nodelalloc", kFileBytes, Flag::JournalData,
         "Its data is journalled: the journal keeps a copy."},
        {"inline data", "mkfs.ext4 -q -F -O inline_data", "", 40, Flag::None,
         "Its data is stored inside its inode: the journal keeps a copy."},
        {"inline data file system, a file of its own blocks", "mkfs.ext4 -q -F -O inline_data", "",
         kFileBytes, Flag::None, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        if (!make_image(16, c.mkfs)) {
            std::cerr << "skipped " << c.label << ": " << c.mkfs << " failed\n";
            continue;
        }
        bool flag_set = false;
        {
            LoopMount mount(mounted);
            if (!mount.mount(image, "ext4", c.options)) {
                std::cerr << "skipped " << c.label << ": cannot mount ext4 here\n";
                continue;
            }
            write_durably(mounted / "SECRET.DAT", repeated("<<journal>>", c.bytes));
            if (c.flag == Flag::JournalData &&
                std::system(("chattr +j '" + (mounted / "SECRET.DAT").string() + "' 2>/dev/null")
                                .c_str()) == 0) {
                flag_set = true;
            }
        }
        // chattr +j needs a capability that a container may lack; debugfs
        // sets the flag on the unmounted image (extents and journal data).
        if (c.flag == Flag::JournalData && !flag_set &&
            !run_on_image("debugfs -w -R 'set_inode_field SECRET.DAT flags 0x84000'")) {
            std::cerr << "skipped " << c.label << ": neither chattr +j nor debugfs\n";
            continue;
        }
        LoopMount mount(mounted);
        ASSERT_TRUE(mount.mount(image, "ext4", c.options));
        const int flags = inode_flags(mounted / "SECRET.DAT");
        if (c.flag == Flag::JournalData) {
            ASSERT_NE(flags & FS_JOURNAL_DATA_FL, 0);
        }
        if (c.reason != nullptr && c.flag == Flag::None && (flags & FS_INLINE_DATA_FL) == 0) {
            std::cerr << "skipped " << c.label << ": the file is not stored inline\n";
            continue;
        }
        const Untouched before = look_at(mounted / "SECRET.DAT");
        start("", mounted.string());
        type_line("SECRET.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Returned);
        if (c.reason == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(mounted / "SECRET.DAT"));
        } else {
            const Frame* denied = find_frame(frames(), 2, 0, "\"SECRET.DAT\" File Access Denied");
            ASSERT_NE(denied, nullptr);
            EXPECT_EQ(denied->text(3).rfind(c.reason, 0), 0u) << denied->text(3);
            expect_untouched(mounted / "SECRET.DAT", before);
        }
        reset_machine();
        ASSERT_TRUE(mount.unmount());
    }
}

// Writing a lower file would copy it up whole: the refusal comes first, and
// the upper layer stays empty.
TEST_F(LoopImageTest, AnOverlayIsRefusedAndItsLowerFileNeitherCopiedNorChanged) {
    for (const char* layer : {"lower", "upper", "work"})
        std::filesystem::create_directory(dir / layer);
    write_durably(dir / "lower/SECRET.DAT", repeated("<<lower layer>>", kFileBytes));
    const Untouched before = look_at(dir / "lower/SECRET.DAT");
    LoopMount mount(mounted);
    const std::string options = "lowerdir=" + (dir / "lower").string() +
                                ",upperdir=" + (dir / "upper").string() +
                                ",workdir=" + (dir / "work").string();
    if (!mount.mount_source("overlay", "overlay", options)) {
        GTEST_SKIP() << "cannot mount an overlay here";
    }
    expect_refused("overlay");
    expect_untouched(dir / "lower/SECRET.DAT", before);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "upper")) << "copied up";
}

// Without birth times (128-byte inodes), a file made anew under the listed
// name gets the freed inode back. Its change time tells it apart once a
// second has passed (these inodes count whole seconds); within the same
// second only the inode's generation does. Typed by name, the file is
// listed by the purge's own search; marked, by the browser's.
TEST_F(LoopImageTest, AFileMadeAgainUnderTheListedNameIsRefusedWithoutBirthTimes) {
    enum class MadeAgain { NextSecond, SameSecond };
    struct Case {
        const char* label;
        MadeAgain when;
        Chosen chosen;
    } const kCases[] = {
        {"by name, a second later", MadeAgain::NextSecond, Chosen::ByName},
        {"by name, within the same second", MadeAgain::SameSecond, Chosen::ByName},
        {"marked, within the same second", MadeAgain::SameSecond, Chosen::Marked},
    };
    if (!make_image(16, "mkfs.ext4 -q -F -I 128")) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
    // The browser then lists the one file.
    std::filesystem::remove(mounted / "lost+found");
    const std::filesystem::path secret = mounted / "SECRET.DAT";
    struct Made {
        ino_t inode = 0;
        std::time_t changed = 0;
    };
    const auto made = [&](const std::string& marker) {
        write_durably(secret, repeated(marker, kFileBytes));
        struct statx status {};
        EXPECT_EQ(::statx(AT_FDCWD, secret.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status),
                  0);
        EXPECT_EQ(status.stx_mask & STATX_BTIME, 0u) << "these inodes should keep no birth time";
        return Made{status.stx_ino, status.stx_ctime.tv_sec};
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A slow moment can carry the same second over: then it is tried again.
        for (int attempt = 1;; ++attempt) {
            const std::time_t begun = std::time(nullptr);
            while (std::time(nullptr) == begun) ::usleep(5000);
            std::filesystem::remove(secret);
            const Made first = made("<<first>>");
            Made second;
            host.on_wait = [&](const Frame& frame) {
                bool asks = false;
                for (int row = 0; row < platform::TextScreen::kRows; ++row) {
                    asks = asks || frame.text(row).find("Are you sure?") != std::string::npos;
                }
                if (second.inode != 0 || !asks) return;
                if (c.when == MadeAgain::NextSecond) {
                    while (std::time(nullptr) == first.changed) ::usleep(20000);
                }
                std::filesystem::remove(secret);
                second = made("<<second>>");
            };
            start("", mounted.string());
            purge_secret(c.chosen);
            const bool refused =
                find_frame(frames(), 3, 0, "It was changed or replaced since it was listed.") !=
                nullptr;
            reset_machine();
            const bool same_second = second.changed == first.changed;
            if (c.when == MadeAgain::SameSecond && !same_second && attempt < 5) continue;
            EXPECT_EQ(same_second, c.when == MadeAgain::SameSecond);
            EXPECT_EQ(second.inode, first.inode)
                << "the new file should reuse the inode, else this proves little";
            EXPECT_TRUE(refused);
            break;
        }
        EXPECT_TRUE(std::filesystem::exists(secret) &&
                    read_image(secret) == repeated("<<second>>", kFileBytes))
            << "the file made again is gone or changed";
    }
}

// Through FUSE (bindfs) over the same inodes there is no generation either,
// and the times count whole seconds: a file whose change time falls in the
// second of its listing, or later, cannot be told from one made again
// within that second, and is refused, in both modes. A file changed before
// the second of the listing is purged.
TEST_F(LoopImageTest, AFileChangedInTheSecondOfItsListingIsRefusedThroughFuse) {
    enum class Changed { InTheListingSecond, MadeAgainThen, TheSecondBefore };
    struct Case {
        const char* label;
        Changed changed;
        Chosen chosen;
    } const kCases[] = {
        {"made again within the second, by name", Changed::MadeAgainThen, Chosen::ByName},
        {"made again within the second, marked", Changed::MadeAgainThen, Chosen::Marked},
        {"made in the second of the listing", Changed::InTheListingSecond, Chosen::ByName},
        {"made the second before the listing", Changed::TheSecondBefore, Chosen::ByName},
    };
    if (!make_image(16, "mkfs.ext4 -q -F -I 128")) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
    std::filesystem::remove(mounted / "lost+found");
    const std::filesystem::path served = dir / "fuse";
    std::filesystem::create_directory(served);
    const test_support::BindfsMount fuse(mounted, served);
    if (!fuse.mounted()) GTEST_SKIP() << "no FUSE mount through bindfs here";
    const std::filesystem::path secret = mounted / "SECRET.DAT";
    const auto next_second = [] {
        const std::time_t now = std::time(nullptr);
        while (std::time(nullptr) == now) ::usleep(5000);
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        next_second();
        write_durably(secret, repeated("<<first>>", kFileBytes));
        struct stat first {};
        ASSERT_EQ(::stat(secret.c_str(), &first), 0);
        if (c.changed == Changed::TheSecondBefore) next_second();
        bool made_again = false;
        bool inode_reused = true;
        host.on_wait = [&](const Frame& frame) {
            if (c.changed != Changed::MadeAgainThen || made_again) return;
            for (int row = 0; row < platform::TextScreen::kRows; ++row) {
                if (frame.text(row).find("Are you sure?") == std::string::npos) continue;
                std::filesystem::remove(secret);
                write_durably(secret, repeated("<<second>>", kFileBytes));
                struct stat second {};
                ASSERT_EQ(::stat(secret.c_str(), &second), 0);
                inode_reused = second.st_ino == first.st_ino;
                made_again = true;
            }
        };
        start("", served.string());
        purge_secret(c.chosen);
        // Where the file system gave the new file another inode (the old one
        // still held, as under load), its identity tells it apart.
        const char* const reason = inode_reused ? "It may have been made again since it was listed."
                                                : "It was changed or replaced since it was listed.";
        const bool refused = find_frame(frames(), 3, 0, reason) != nullptr;
        reset_machine();
        // Listed after the file was made and before now: in its second, if now is.
        if (c.changed != Changed::TheSecondBefore && std::time(nullptr) != first.st_ctime) {
            std::cerr << "skipped: the listing may have come a second later\n";
            std::filesystem::remove(secret);
            continue;
        }
        EXPECT_EQ(refused, c.changed != Changed::TheSecondBefore);
        EXPECT_EQ(std::filesystem::exists(secret), refused);
        if (refused) {
            EXPECT_EQ(read_image(secret),
                      repeated(made_again ? "<<second>>" : "<<first>>", kFileBytes));
            std::filesystem::remove(secret);
        }
    }
}

// On a full disk a hole cannot be filled: the purge writes only the data,
// which lies after a hole, and the data is gone from the image. Nor can a
// private directory for the delete be made: where nobody else may write the
// directory the name is deleted as it stands, else it stays.
TEST_F(LoopImageTest, ASparseFileOnAFullDiskIsPurgedDataAfterTheHoleIncluded) {
    struct Case {
        const char* label;
        std::filesystem::perms directory;
        const char* reason;  // nullptr: purged
    } const kCases[] = {
        {"a directory that only its owner may write", std::filesystem::perms(0755), nullptr},
        {"a directory that others may write", std::filesystem::perms::all,
         "No room on the disk for the private directory that the delete goes through."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        if (!make_image(16, "mkfs.ext4 -q -F")) GTEST_SKIP() << "mkfs.ext4 is not available";
        LoopMount mount(mounted);
        if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
        std::filesystem::permissions(mounted, c.directory);
        const std::string marker = "<<data after the hole>>";
        const std::string data = repeated(marker, 64 * 1024);
        {
            const int fd = ::open((mounted / "SPARSE.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            constexpr off_t kDataAt = 4 * 1024 * 1024 + 1000;
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), kDataAt),
                      static_cast<ssize_t>(data.size()));
            ASSERT_EQ(::ftruncate(fd, kDataAt + 2 * 1024 * 1024), 0);
            ASSERT_EQ(::fsync(fd), 0);
            ::close(fd);
        }
        {
            // Fills the disk to its last block (a small image's blocks are 1 KiB).
            const int fd = ::open((mounted / "FILL.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            const std::string chunk(1024, 'f');
            while (::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            static_cast<void>(::fsync(fd));
            ::close(fd);
        }
        start("", mounted.string());
        type_line("SPARSE.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Returned);
        if (c.reason == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(mounted / "SPARSE.DAT"));
            EXPECT_NE(find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}"),
                      nullptr);
        } else {
            const Frame* notice =
                find_frame(frames(), 14, 0, "Overwritten, but NOT deleted \"SPARSE.DAT\"");
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(15).rfind(c.reason, 0), 0u) << notice->text(15);
            EXPECT_TRUE(std::filesystem::exists(mounted / "SPARSE.DAT"));
        }
        reset_machine();
        ASSERT_TRUE(mount.unmount());
        EXPECT_EQ(read_image(image).find(marker), std::string::npos) << "the data is on the disk";
    }
}

// A file bind-mounted over a listed name is another file than the directory
// holds, wherever it comes from: it is refused, or, mounted once the purge
// has begun, its name is not deleted; the file mounted there keeps its bytes.
TEST_F(LoopImageTest, AFileMountedOverANameIsRefusedWhereverItComesFrom) {
    enum class From { Btrfs, TheSameFileSystem };
    enum class Mounted { BeforeTheListing, DuringTheOverwrite };
    struct Case {
        const char* label;
        From from;
        Mounted mounted;
    } const kCases[] = {
        {"a btrfs file, mounted before the listing", From::Btrfs, Mounted::BeforeTheListing},
        {"a file beside the directory, mounted before the listing", From::TheSameFileSystem,
         Mounted::BeforeTheListing},
        {"a file beside the directory, mounted during the overwrite", From::TheSameFileSystem,
         Mounted::DuringTheOverwrite},
    };
    const std::string reason = "Another file is mounted over this name.";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        LoopMount btrfs(mounted);
        std::filesystem::path outside = dir / "outside/SECRET.DAT";
        if (c.from == From::Btrfs) {
            if (!make_image(128, "mkfs.btrfs -q -f") || !btrfs.mount(image, "btrfs")) {
                std::cerr << "skipped: cannot make and mount btrfs here\n";
                continue;
            }
            outside = mounted / "SECRET.DAT";
        }
        std::filesystem::create_directories(outside.parent_path());
        write_durably(outside, repeated("<<outside>>", kFileBytes));
        const Untouched before = look_at(outside);
        std::filesystem::remove_all(dir / "work");
        std::filesystem::create_directory(dir / "work");
        const std::filesystem::path target = dir / "work/TARGET.DAT";
        write_durably(target, repeated("<<listed>>", kBlock));
        LoopMount bound(target);
        const std::string source = outside.string();
        if (c.mounted == Mounted::BeforeTheListing) {
            ASSERT_TRUE(bound.mount_source(source, "none", "bind")) << "cannot bind-mount a file";
        } else {
            host.on_busy = [&](platform::KeyQueue&) {
                if (!bound.mounted()) {
                    EXPECT_TRUE(bound.mount_source(source, "none", "bind"));
                }
            };
        }
        start("", (dir / "work").string());
        type_line("TARGET.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Returned);

        if (c.mounted == Mounted::BeforeTheListing) {
            const Frame* notice =
                find_frame(frames(), 2, 0, "\"TARGET.DAT\" File Access Denied (Read Only) ");
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(3, 0, static_cast<int>(reason.size())), reason);
        } else {
            const Frame* notice =
                find_frame(frames(), 14, 0, "Overwritten, but NOT deleted \"TARGET.DAT\"");
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(15, 0, static_cast<int>(reason.size())), reason);
        }
        EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
        reset_machine();
        ASSERT_TRUE(bound.unmount());
        expect_untouched(outside, before);
        // The listed file under the mount: overwritten only once the purge had it open.
        const std::string under = c.mounted == Mounted::BeforeTheListing
                                      ? repeated("<<listed>>", kBlock)
                                      : std::string(kBlock, '0');
        EXPECT_EQ(read_image(target), under);
        ASSERT_TRUE(btrfs.unmount());
    }
}

// A reflinked copy shares the file's blocks: overwriting one would change both.
TEST_F(LoopImageTest, AFileWhoseBlocksAreSharedIsRefusedAndBothCopiesStay) {
    if (!make_image(320, "mkfs.xfs -q -f -m reflink=1"))
        GTEST_SKIP() << "mkfs.xfs is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image, "xfs")) GTEST_SKIP() << "cannot mount an xfs image here";
    write_durably(mounted / "SECRET.DAT", repeated("<<shared>>", kFileBytes));
    const std::string copy = "cp --reflink=always '" + (mounted / "SECRET.DAT").string() + "' '" +
                             (mounted / "COPY.DAT").string() + "' 2>/dev/null";
    if (std::system(copy.c_str()) != 0) GTEST_SKIP() << "no reflinks here";
    const Untouched before = look_at(mounted / "SECRET.DAT");
    start("", mounted.string());
    type_line("SECRET.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_NE(find_frame(frames(), 3, 0, "Its blocks are shared with another file"), nullptr);
    expect_untouched(mounted / "SECRET.DAT", before);
    EXPECT_EQ(read_image(mounted / "COPY.DAT"), before.bytes);
    reset_machine();
}

// Another user who may write the directory watches it and exchanges each
// name of klento's own that appears there with a decoy of its own, back and
// forth as fast as it can: no decoy is lost or changed, whatever it does,
// and every file is purged or said not to be, its contents overwritten.
TEST_F(LoopImageTest, ARacerWhoWatchesTheDirectoryGetsNoDecoyDeleted) {
    constexpr int kTargets = 300;
    constexpr int kDecoyFiles = 60;
    constexpr int kDecoyDirectories = 20;
    constexpr std::size_t kTargetBytes = 4096;
    if (!make_image(64, "mkfs.ext4 -q -F")) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
    std::filesystem::remove(mounted / "lost+found");
    std::filesystem::permissions(mounted, std::filesystem::perms::all);
    for (int n = 1; n <= kTargets; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.DAT", n);
        std::ofstream(mounted / name, std::ios::binary)
            << file_contents(kTargetBytes, static_cast<unsigned>(n));
    }
    const passwd* nobody = ::getpwnam("nobody");
    PrivateNameRacer racer(mounted, nobody ? nobody->pw_uid : 65534,
                           nobody ? nobody->pw_gid : 65534, kDecoyFiles, kDecoyDirectories);
    ASSERT_TRUE(racer.started());

    start("", mounted.string());
    host.on_wait = [&](const Frame&) {
        if (host.keys_left() == 0) host.type_text("k");
    };
    type_line("*.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    const uint32_t purged = purge::purge_scratch(*program).purged_count;
    reset_machine();
    const long exchanges = racer.stop();
    EXPECT_GT(exchanges, 0) << "the racer exchanged nothing, so this proves little";

    // Every decoy's contents, wherever the racer left them, exactly once.
    std::map<std::string, int> decoys;
    int racer_directories = 0;
    int overwritten_left = 0;
    int private_directories_left = 0;
    const std::string overwritten(kTargetBytes, '0');
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mounted)) {
        struct stat status {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        const bool the_racers = status.st_uid != 0;
        if (S_ISDIR(status.st_mode)) {
            racer_directories += the_racers ? 1 : 0;
            private_directories_left += the_racers ? 0 : 1;
            continue;
        }
        const std::string bytes = read_image(entry.path());
        if (the_racers) {
            ++decoys[bytes];
        } else {
            EXPECT_EQ(bytes, overwritten) << entry.path() << " was not overwritten";
            ++overwritten_left;
        }
    }
    for (int n = 0; n < kDecoyFiles + kDecoyDirectories; ++n) {
        EXPECT_EQ(decoys[PrivateNameRacer::decoy_contents(n)], 1) << "decoy " << n;
    }
    EXPECT_EQ(racer_directories, kDecoyDirectories);
    EXPECT_EQ(overwritten_left, kTargets - static_cast<int>(purged));
    std::cerr << "racer: " << exchanges << " exchanges; " << purged << " of " << kTargets
              << " purged, " << private_directories_left << " empty private directories left\n";
}

// The file's extents as FIEMAP gives them, asked by the test itself.
struct TestExtent {
    uint64_t logical;
    uint64_t physical;
    uint64_t length;
};

std::vector<TestExtent> file_extents(const std::filesystem::path& path) {
    constexpr uint32_t kMost = 64;
    std::vector<uint8_t> storage(sizeof(fiemap) + kMost * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = kMost;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<TestExtent> extents;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            extents.push_back({e.fe_logical, e.fe_physical, e.fe_length});
        }
    }
    if (fd >= 0) ::close(fd);
    return extents;
}

// The device's bytes at the file's old extents, read past every cache, as
// far as the file's length reaches.
std::string read_past_caches(const std::string& device, const std::vector<TestExtent>& extents,
                             std::size_t file_bytes) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) return "";
    std::string bytes(file_bytes, '\0');
    void* buffer = std::aligned_alloc(4096, 1 << 20);
    for (const TestExtent& e : extents) {
        for (uint64_t at = 0; at < e.length && e.logical + at < file_bytes; at += 1 << 20) {
            const std::size_t chunk = std::min<uint64_t>(e.length - at, 1 << 20);
            if (::pread(fd, buffer, chunk, static_cast<off_t>(e.physical + at)) !=
                static_cast<ssize_t>(chunk)) {
                bytes.clear();
                break;
            }
            const std::size_t kept = std::min<uint64_t>(chunk, file_bytes - (e.logical + at));
            bytes.replace(e.logical + at, kept, static_cast<const char*>(buffer), kept);
        }
    }
    std::free(buffer);
    ::close(fd);
    return bytes;
}

// The file's own name is the proof that the journal keeps no copy of its
// directory block: unique, so that no other block of the image holds it.
constexpr const char* kUniqueName = "SECRETNAME-qzx17.txt";
constexpr std::size_t kProvenBytes = 1100 * 1000;

class ReadBackTest : public LoopImageTest {
  protected:
    // A fresh ext4 image with mkfs's default journal, mounted; false where
    // this machine cannot.
    bool mount_ext4(LoopMount& mount) {
        return make_image(64, "mkfs.ext4 -q -F") && mount.mount(image);
    }

    // The completion's row under its notice.
    std::string verification_row() {
        const Frame* done =
            find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}");
        if (done == nullptr) return "(no completion)";
        const std::string row = done->text(13);
        const std::size_t first = row.find_first_not_of(' ');
        return first == std::string::npos
                   ? ""
                   : row.substr(first, row.find_last_not_of(' ') + 1 - first);
    }
};

// As root: every byte at the file's old places holds the overwrite, which
// the test reads back itself, and after the journal is cleared the name is
// in no block of the image. A file not yet written out when the purge
// began is read back where its commit put it.
TEST_F(ReadBackTest, AnExt4PurgeIsVerifiedAndLeavesNoCopyOfTheContentsOrTheName) {
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    const std::string marker = "<<the proven file's own words>>";
    write_durably(mounted / kUniqueName, repeated(marker, kProvenBytes));
    std::ofstream(mounted / "UNSYNCED.TXT") << repeated("<<not yet on the disk>>", 5000);
    const std::vector<TestExtent> before = file_extents(mounted / kUniqueName);
    ASSERT_FALSE(before.empty());

    start("", mounted.string());
    files->allow_journal_clear();
    type_line("*.TXT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    const char fill = static_cast<char>(program->state.overwrite_character);
    EXPECT_EQ(verification_row(), "Verified on the disk: 2 of 2 files.");
    const std::string record = host.record();
    EXPECT_NE(record.find("purged 2 files: "), std::string::npos) << record;
    EXPECT_NE(record.find("; verified on the disk: 2 of 2 files"), std::string::npos) << record;
    EXPECT_NE(record.find("; names cleared from the journal"), std::string::npos) << record;
    EXPECT_FALSE(std::filesystem::exists(mounted / kUniqueName));

    EXPECT_EQ(read_past_caches(mount.device(), before, kProvenBytes),
              std::string(kProvenBytes, fill));
    reset_machine();
    ASSERT_TRUE(mount.unmount());
    const std::string disk = read_image(image);
    EXPECT_EQ(disk.find(marker), std::string::npos) << "the contents are on the disk";
    EXPECT_EQ(disk.find("not yet on the disk"), std::string::npos)
        << "the contents are on the disk";
    EXPECT_EQ(disk.find("SECRETNAME-qzx17"), std::string::npos) << "the name is on the disk";
}

// A user who may not read the device: the file is purged all the same,
// and the completion and the record say why it was not verified, and that
// the journal may still hold the name.
TEST_F(ReadBackTest, AsAUserThePurgeIsNotVerifiedAndSaysWhy) {
    constexpr uid_t kUser = 65534;
    constexpr gid_t kUserGroup = 65534;
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    const std::filesystem::path work = mounted / "work";
    std::filesystem::create_directory(work);
    write_durably(work / kUniqueName, repeated("<<a user's words>>", kProvenBytes));
    ASSERT_EQ(::chown(work.c_str(), kUser, kUserGroup), 0);
    ASSERT_EQ(::chown((work / kUniqueName).c_str(), kUser, kUserGroup), 0);
    // The user may reach the image, so that the chain under the file system
    // is seen whole, and only the device is out of reach; unless a folder
    // above the test's own (a private TMPDIR) keeps the user out.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    bool image_in_reach = false;
    {
        const test_support::ActingUser user(kUser, kUserGroup);
        ASSERT_TRUE(user.acting());
        struct stat status {};
        image_in_reach = ::stat(image.c_str(), &status) == 0;
    }
    const std::string reason = image_in_reach
                                   ? "no access to the disk's device"
                                   : "the file system lies in a file whose storage is out of sight";

    start("", work.string());
    files->allow_journal_clear();
    type_line("SECRET~1.TXT");
    host.type_text("Y");
    {
        const test_support::ActingUser user(kUser, kUserGroup);
        ASSERT_TRUE(user.acting());
        EXPECT_EQ(purge(), Ending::Returned);
    }
    EXPECT_FALSE(std::filesystem::exists(work / kUniqueName));
    EXPECT_EQ(verification_row(), "Not verified: " + reason + ".");
    const std::string record = host.record();
    EXPECT_NE(record.find("purged 1 file: SECRET~1.TXT (" + std::string(kUniqueName) +
                          "); not verified: " + reason +
                          "; the journal may still hold the names: clearing it needs "
                          "CAP_SYS_ADMIN\n"),
              std::string::npos)
        << record;
}

// Through the seam: a disk that returns the old contents where the file
// was keeps the file, overwritten, with the notice that says where; a
// device that cannot be opened leaves the purge done but not verified.
TEST_F(ReadBackTest, WhatTheDiskAnswersDecidesTheOutcome) {
    enum class Disk { Opens, CannotOpen };
    constexpr std::size_t kShortBytes = kFileBytes - 1000;
    constexpr uint64_t kNowhere = UINT64_MAX;
    struct Case {
        const char* label;
        Disk disk;
        std::size_t bytes;
        uint64_t old_byte_at;  // the file's offset where the disk returns another byte
        bool stays;
        const char* row;     // the completion's row under its notice; "" for none
        const char* record;  // what the record says after the directory
    } const kCases[] = {
        {"old contents at one byte", Disk::Opens, kFileBytes, 40000, true, "",
         "purged 0 files; not purged 1 file: SECRET.DAT (overwritten, NOT deleted: the disk "
         "does not hold the overwrite from byte 40,000 on)\n"},
        {"the device cannot be opened", Disk::CannotOpen, kFileBytes, kNowhere, false,
         "Not verified: no access to the disk's device.",
         "purged 1 file: SECRET.DAT; not verified: no access to the disk's device; names "
         "cleared from the journal\n"},
        {"other data past the end, in the last block", Disk::Opens, kShortBytes, kShortBytes + 10,
         false, "Verified on the disk: 1 of 1 file.",
         "purged 1 file: SECRET.DAT; verified on the disk: 1 of 1 file; past the end of "
         "SECRET.DAT, its last block holds other data; names cleared from the journal\n"},
    };
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        write_durably(mounted / "SECRET.DAT", repeated("<<old>>", c.bytes));
        const std::vector<TestExtent> before = file_extents(mounted / "SECRET.DAT");
        ASSERT_EQ(before.size(), 1u) << "one extent, so that its place gives every byte's";
        const uint64_t old_place = before.front().physical + c.old_byte_at;
        start("", mounted.string());
        files->allow_journal_clear();
        if (c.disk == Disk::CannotOpen) files->refuse_device_open();
        files->set_device_read_hook([&](uint64_t offset, std::span<uint8_t> bytes) {
            if (c.old_byte_at != kNowhere && offset <= old_place &&
                old_place < offset + bytes.size()) {
                bytes[old_place - offset] = 'o';
            }
        });
        type_line("SECRET.DAT");
        host.type_text(c.stays ? "Yk" : "Y");
        EXPECT_EQ(purge(), Ending::Returned);
        EXPECT_EQ(std::filesystem::exists(mounted / "SECRET.DAT"), c.stays);
        if (c.stays) {
            const Frame* notice =
                find_frame(frames(), 14, 0, "Overwritten, but NOT deleted \"SECRET.DAT\"");
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(15, 0, 56),
                      "The disk does not hold the overwrite where the file was.");
            EXPECT_EQ(notice->text(16, 0, 43), "It differs from byte 40,000 of the file on.");
            EXPECT_EQ(read_image(mounted / "SECRET.DAT"), std::string(c.bytes, '0'));
            const std::string count = "0 of 1 file purged; the notices named the others.";
            EXPECT_NE(find_frame(host.paused, 14, (80 - static_cast<int>(count.size())) / 2, count),
                      nullptr);
            std::filesystem::remove(mounted / "SECRET.DAT");
        } else {
            EXPECT_EQ(verification_row(), c.row);
        }
        EXPECT_EQ(host.record(), record_start() + c.record);
        reset_machine();
    }
}

// Three files in flight at once, the disk giving old contents back where the
// middle one of them was: that one stays with its notice, the other two are
// purged and verified, and the record says each.
TEST_F(ReadBackTest, AMismatchOnOneFileInFlightKeepsOnlyThatFile) {
    constexpr std::size_t kBytes = 40000;
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    const std::vector<std::string> names = {"M1.DAT", "M2.DAT", "M3.DAT"};
    for (const std::string& name : names)
        write_durably(mounted / name, repeated("<<old>>", kBytes));
    const std::vector<TestExtent> before = file_extents(mounted / "M2.DAT");
    ASSERT_EQ(before.size(), 1u) << "one extent, so that its place gives every byte's";
    const uint64_t old_place = before.front().physical + 1000;
    start("", mounted.string());
    files->allow_journal_clear();
    files->set_device_read_hook([&](uint64_t offset, std::span<uint8_t> bytes) {
        if (offset <= old_place && old_place < offset + bytes.size())
            bytes[old_place - offset] = 'o';
    });
    std::string record_at_last_open;
    std::vector<std::string> opened;
    files->set_race_hook([&](platform::RaceWindow window, const std::string& name) {
        if (window != platform::RaceWindow::BeforeLook) return;
        opened.push_back(name);
        record_at_last_open = host.record();
    });
    type_line("M?.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);

    ASSERT_EQ(opened.size(), 3u);
    EXPECT_NE(record_at_last_open.find("interrupted while purging " + opened[0] + ", " + opened[1] +
                                       ", " + opened[2]),
              std::string::npos)
        << "not all three in flight: " << record_at_last_open;
    const Frame* notice = find_frame(frames(), 14, 0, "Overwritten, but NOT deleted \"M2.DAT\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(16, 0, 42), "It differs from byte 1,000 of the file on.");
    EXPECT_EQ(read_image(mounted / "M2.DAT"), std::string(kBytes, '0'));
    std::vector<std::string> purged;
    for (const std::string& name : opened) {
        if (name != "M2.DAT") purged.push_back(name);
    }
    for (const std::string& name : purged) EXPECT_FALSE(std::filesystem::exists(mounted / name));
    EXPECT_EQ(host.record(), record_start() + "purged 2 files: " + purged[0] + ", " + purged[1] +
                                 "; verified on the disk: 2 of 2 files; not purged 1 file: M2.DAT "
                                 "(overwritten, NOT deleted: the disk does not hold the overwrite "
                                 "from byte 1,000 on); names cleared from the journal\n");
    std::filesystem::remove(mounted / "M2.DAT");
}

// The progress row goes on while a large file is read back, and says so.
TEST_F(ReadBackTest, TheProgressRowFollowsTheReadBack) {
    constexpr std::size_t kBigBytes = 2 * 1024 * 1024;
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    write_durably(mounted / "BIG.DAT", repeated("<<big>>", kBigBytes));
    start("", mounted.string());
    host.set_ticks_per_busy_call(1);
    host.record_busy = true;
    type_line("BIG.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    std::vector<std::string> verifying;
    for (const Frame& frame : host.busy_frames) {
        const std::string row = frame.text(14);
        if (row.rfind("\"BIG.DAT\"  verifying  ", 0) == 0) verifying.push_back(row);
    }
    ASSERT_FALSE(verifying.empty());
    EXPECT_EQ(
        verifying.back().rfind("\"BIG.DAT\"  verifying  2,097,152 of 2,097,152 bytes  100%", 0), 0u)
        << verifying.back();
    EXPECT_EQ(verification_row(), "Verified on the disk: 1 of 1 file.");
}

// The file systems whose extent addresses are places on the device are
// read back alike; what becomes of the journal's copies of the names
// depends on the file system.
TEST_F(ReadBackTest, EachFileSystemOfDeviceOffsetsIsReadBack) {
    struct Case {
        const char* label;
        const char* mkfs;
        std::size_t mebibytes;
        const char* type;
        const char* journal;  // what the record ends with; "" for nothing
    } const kCases[] = {
        {"ext2, without a journal", "mkfs.ext2 -q -F", 16, "ext2", ""},
        {"ext3, under the ext4 driver", "mkfs.ext3 -q -F", 16, "ext3",
         "; names cleared from the journal"},
        {"XFS, whose log cannot be cleared", "mkfs.xfs -q -f", 320, "xfs",
         "; the journal may still hold the names: it cannot be cleared here"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        LoopMount mount(mounted);
        if (!make_image(c.mebibytes, c.mkfs) || !mount.mount(image, c.type)) {
            std::cerr << "skipped " << c.label << ": cannot make or mount it here\n";
            continue;
        }
        write_durably(mounted / "SECRET.DAT", repeated("<<each>>", kFileBytes));
        const std::vector<TestExtent> before = file_extents(mounted / "SECRET.DAT");
        start("", mounted.string());
        files->allow_journal_clear();
        type_line("SECRET.DAT");
        host.type_text("Y");
        EXPECT_EQ(purge(), Ending::Returned);
        EXPECT_FALSE(std::filesystem::exists(mounted / "SECRET.DAT"));
        EXPECT_EQ(verification_row(), "Verified on the disk: 1 of 1 file.");
        EXPECT_EQ(host.record(), record_start() +
                                     "purged 1 file: SECRET.DAT; verified on the disk: 1 of 1 "
                                     "file" +
                                     c.journal + "\n");
        EXPECT_EQ(read_past_caches(mount.device(), before, kFileBytes),
                  std::string(kFileBytes, '0'));
        reset_machine();
        ASSERT_TRUE(mount.unmount());
    }
}

// A checkpoint that takes more than about a second says on a row what the
// purge waits for, and the row goes with the wait.
TEST_F(ReadBackTest, ASlowCheckpointIsShownOnTheProgressRow) {
    constexpr std::string_view kRow = "Clearing the deleted names from the journal...";
    LoopMount mount(mounted);
    if (!mount_ext4(mount)) GTEST_SKIP() << "cannot mount an ext4 image here";
    write_durably(mounted / "SECRET.DAT", repeated("<<slow>>", kFileBytes));
    start("", mounted.string());
    files->allow_journal_clear();
    // Each 50 ms of the real wait takes four ticks: the row shows after five.
    host.set_ticks_per_busy_call(4);
    host.record_busy = true;
    files->set_journal_clear_hook([] { ::usleep(600 * 1000); });
    type_line("SECRET.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    const auto shows_row = [&](const Frame& frame) {
        return frame.text(14, 0, static_cast<int>(kRow.size())) == kRow &&
               attribute_is(frame, 14, 0, static_cast<int>(kRow.size()) - 1, 0x07);
    };
    EXPECT_TRUE(std::ranges::any_of(host.busy_frames, shows_row));
    const Frame* done = find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}");
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(shows_row(*done));
    EXPECT_NE(host.record().find("; names cleared from the journal\n"), std::string::npos)
        << host.record();
}

// The storage under a file system, as far down as its blocks go. Each
// mount and loop device goes whatever happens, the innermost first: the
// objects are destroyed in the reverse of their making.
class LoopFileStorageTest : public ReadBackTest {
  protected:
    // An ext4 image made in the directory and mounted at `at`; false where
    // this machine cannot.
    static bool mount_inner_ext4(LoopMount& mount, const std::filesystem::path& image_file) {
        std::ofstream(image_file).close();
        std::filesystem::resize_file(image_file, 16 * 1024 * 1024);
        const std::string make = "mkfs.ext4 -q -F '" + image_file.string() + "' >/dev/null 2>&1";
        return std::system(make.c_str()) == 0 && mount.mount(image_file);
    }
    static std::string device_name(const LoopMount& mount) {
        return std::filesystem::path(mount.device()).filename().string();
    }
    std::filesystem::path inner_image() const { return mounted / "inner.img"; }
    std::filesystem::path inner_point() const { return dir / "inner"; }
};

TEST_F(LoopFileStorageTest, AFileSystemInAFileOnBtrfsIsRefusedWithTheLayerNamed) {
    if (!make_image(128, "mkfs.btrfs -q -f")) GTEST_SKIP() << "mkfs.btrfs is not available";
    LoopMount outer(mounted);
    if (!outer.mount(image, "btrfs")) GTEST_SKIP() << "cannot mount btrfs here";
    std::filesystem::create_directory(inner_point());
    LoopMount inner(inner_point());
    ASSERT_TRUE(mount_inner_ext4(inner, inner_image()));
    write_durably(inner_point() / "SECRET.DAT", repeated("<<secret>>", kFileBytes));
    const Untouched before = look_at(inner_point() / "SECRET.DAT");

    const std::string record = expect_refused(
        "The file system lies in a file on btrfs, which copies on write.", inner_point());
    EXPECT_NE(record.find(" (ext4 on " + device_name(inner) + ", a file on btrfs) purged nothing"),
              std::string::npos)
        << record;
    expect_untouched(inner_point() / "SECRET.DAT", before);
}

TEST_F(LoopFileStorageTest, AFileSystemInAFileOnExt4IsPurgedAndReadBack) {
    LoopMount outer(mounted);
    if (!mount_ext4(outer)) GTEST_SKIP() << "cannot mount an ext4 image here";
    std::filesystem::create_directory(inner_point());
    LoopMount inner(inner_point());
    ASSERT_TRUE(mount_inner_ext4(inner, inner_image()));
    const std::string marker = "<<inner secret>>";
    write_durably(inner_point() / "SECRET.DAT", repeated(marker, kFileBytes));

    start("", inner_point().string());
    files->allow_journal_clear();
    type_line("SECRET.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_EQ(verification_row(), "Verified on the disk: 1 of 1 file.");
    const std::string chain = "(ext4 on " + device_name(inner) + ", a file on ext4 on " +
                              device_name(outer) + ", a file on ";
    EXPECT_NE(host.record().find(chain), std::string::npos) << host.record();
    EXPECT_NE(host.record().find(") purged 1 file: SECRET.DAT; verified on the disk"),
              std::string::npos)
        << host.record();
    reset_machine();
    ASSERT_TRUE(inner.unmount());
    EXPECT_EQ(read_image(inner_image()).find(marker), std::string::npos)
        << "the contents are in the image";
}

// bindfs names the directory it serves as its source: the file system under
// that is judged as if the purge were there. Where it names none (as for a
// source with a blank in its name), the FUSE row and "Not verified" say it.
TEST_F(LoopFileStorageTest, FuseOverBtrfsIsRefusedWhereItsSourceIsSeenElseTold) {
    if (!make_image(128, "mkfs.btrfs -q -f")) GTEST_SKIP() << "mkfs.btrfs is not available";
    LoopMount outer(mounted);
    if (!outer.mount(image, "btrfs")) GTEST_SKIP() << "cannot mount btrfs here";
    const std::filesystem::path served = dir / "fuse";
    std::filesystem::create_directory(served);
    {
        const test_support::BindfsMount fuse(mounted, served);
        if (!fuse.mounted()) GTEST_SKIP() << "no FUSE mount through bindfs here";
        write_durably(mounted / "SECRET.DAT", repeated("<<secret>>", kFileBytes));
        const Untouched before = look_at(mounted / "SECRET.DAT");
        const std::string record =
            expect_refused("FUSE passes its files on to btrfs, which copies on write.", served);
        EXPECT_NE(record.find(" over " + mounted.string() + ", btrfs) purged nothing"),
                  std::string::npos)
            << record;
        expect_untouched(mounted / "SECRET.DAT", before);
    }
    const std::filesystem::path unnamed = mounted / "a source";
    std::filesystem::create_directory(unnamed);
    const test_support::BindfsMount fuse(unnamed, served);
    ASSERT_TRUE(fuse.mounted());
    write_durably(unnamed / "SECRET.DAT", repeated("<<secret>>", kFileBytes));
    start("", served.string());
    type_line("SECRET.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_EQ(verification_row(), "Not verified: network or FUSE storage.");
    EXPECT_NE(host.record().find("; not verified: network or FUSE storage"), std::string::npos)
        << host.record();
}

}  // namespace
}  // namespace purge_test
