// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/purge/purge_fixture.h"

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

// Mounted for the test's lifetime at most.
class LoopMount {
  public:
    explicit LoopMount(std::filesystem::path mount_point) : m_point(std::move(mount_point)) {}
    ~LoopMount() { unmount(); }
    bool mount(const std::filesystem::path& image, const std::string& type = "ext4",
               const std::string& options = "") {
        return mount_source("'" + image.string() + "'", type, "loop" + options);
    }
    // Any source: an image, or "overlay" with its directories in the options.
    bool mount_source(const std::string& source, const std::string& type,
                      const std::string& options) {
        const std::string command = "mount -t " + type + " -o '" + options + "' " + source + " '" +
                                    m_point.string() + "' >/dev/null 2>&1";
        m_mounted = std::system(command.c_str()) == 0;
        return m_mounted;
    }
    bool unmount() {
        if (m_mounted && ::umount(m_point.c_str()) == 0) m_mounted = false;
        return !m_mounted;
    }

  private:
    std::filesystem::path m_point;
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
        const std::string command = mkfs + " '" + image.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // P on the mounted directory: the refusal screen, and why on row 1.
    void expect_refused(const std::string& file_system) {
        start("", mounted.string());
        host.type_text("k");
        EXPECT_EQ(purge(), Ending::Aborted);
        const Frame* refusal = find_frame(frames(), 0, 0, "Sorry, you must be in real Dos mode");
        ASSERT_NE(refusal, nullptr);
        const std::string why = refusal->text(1);
        EXPECT_EQ(why.rfind(file_system, 0), 0u) << why;
        EXPECT_TRUE(attribute_is(*refusal, 1, 0, static_cast<int>(file_system.size()) - 1, 0x07));
        EXPECT_EQ(refusal->text(2, 0, 14), " PRESS ANY KEY");
        reset_machine();
    }

    std::filesystem::path image;
    std::filesystem::path mounted;
};

TEST_F(LoopImageTest, PurgedContentsAreGoneFromTheDiskUnlinkedOnesAreNot) {
    if (!make_image(16, "mkfs.ext4 -q -F")) GTEST_SKIP() << "mkfs.ext4 is not available";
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
    EXPECT_EQ(disk.find(purged_marker), std::string::npos) << "the purged contents are on the disk";
    EXPECT_NE(disk.find(twin_marker), std::string::npos)
        << "an unlinked file's contents should still be on the disk, else the test proves nothing";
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

TEST_F(LoopImageTest, CopyOnWriteAndJournalledDataAreRefusedBeforeAnyOpen) {
    struct Case {
        const char* mkfs;
        std::size_t mebibytes;
        const char* type;
        const char* options;
        const char* file_system;
    } const kCases[] = {
        {"mkfs.btrfs -q -f", 128, "btrfs", "", "btrfs"},
        {"mkfs.ext4 -q -F", 16, "ext4", ",data=journal", "ext4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type + std::string(c.options));
        if (!make_image(c.mebibytes, c.mkfs)) {
            std::cerr << "skipped: " << c.mkfs << " is not available\n";
            continue;
        }
        LoopMount mount(mounted);
        if (!mount.mount(image, c.type, c.options)) {
            std::cerr << "skipped: cannot mount " << c.type << " here\n";
            continue;
        }
        write_durably(mounted / "SECRET.DAT", repeated("<<secret>>", kFileBytes));
        const Untouched before = look_at(mounted / "SECRET.DAT");
        expect_refused(c.file_system);
        expect_untouched(mounted / "SECRET.DAT", before);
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
// name gets the freed inode back; its change time tells it apart.
TEST_F(LoopImageTest, AFileMadeAgainUnderTheListedNameIsRefusedWithoutBirthTimes) {
    if (!make_image(16, "mkfs.ext4 -q -F -I 128")) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
    write_durably(mounted / "SECRET.DAT", repeated("<<first>>", kFileBytes));
    const auto inode_of = [](const std::filesystem::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t first_inode = inode_of(mounted / "SECRET.DAT");
    ino_t second_inode = 0;
    host.on_wait = [&](const Frame& frame) {
        if (second_inode != 0 || frame.text(15).find("Are you") == std::string::npos) return;
        // Change times on these inodes count whole seconds.
        const std::time_t listed = std::time(nullptr);
        while (std::time(nullptr) == listed) ::usleep(20000);
        std::filesystem::remove(mounted / "SECRET.DAT");
        write_durably(mounted / "SECRET.DAT", repeated("<<second>>", kFileBytes));
        second_inode = inode_of(mounted / "SECRET.DAT");
    };
    start("", mounted.string());
    type_line("SECRET.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);

    EXPECT_EQ(second_inode, first_inode)
        << "the new file should reuse the inode, else this proves little";
    EXPECT_NE(find_frame(frames(), 3, 0, "It was changed or replaced since it was listed."),
              nullptr);
    EXPECT_EQ(read_image(mounted / "SECRET.DAT"), repeated("<<second>>", kFileBytes));
}

// On a full disk a hole cannot be filled: the purge writes only the data,
// which lies after a hole, and the data is gone from the image.
TEST_F(LoopImageTest, ASparseFileOnAFullDiskIsPurgedDataAfterTheHoleIncluded) {
    if (!make_image(16, "mkfs.ext4 -q -F")) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image)) GTEST_SKIP() << "cannot mount an ext4 image here";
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
        // Fills the disk to its last block.
        const int fd = ::open((mounted / "FILL.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
    start("", mounted.string());
    type_line("SPARSE.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_FALSE(std::filesystem::exists(mounted / "SPARSE.DAT"));
    EXPECT_NE(find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}"), nullptr);
    reset_machine();
    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(read_image(image).find(marker), std::string::npos) << "the data is on the disk";
}

// One file bind-mounted over a name lies on a file system of its own, which
// the verdict on the directory does not cover.
TEST_F(LoopImageTest, AFileMountedOverANameFromARefusedFileSystemIsRefused) {
    if (!make_image(128, "mkfs.btrfs -q -f")) GTEST_SKIP() << "mkfs.btrfs is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image, "btrfs")) GTEST_SKIP() << "cannot mount btrfs here";
    write_durably(mounted / "SECRET.DAT", repeated("<<on btrfs>>", kFileBytes));
    const Untouched before = look_at(mounted / "SECRET.DAT");
    std::filesystem::create_directory(dir / "work");
    write_durably(dir / "work/TARGET.DAT", "");
    LoopMount bound(dir / "work/TARGET.DAT");
    if (!bound.mount_source("'" + (mounted / "SECRET.DAT").string() + "'", "none", "bind")) {
        GTEST_SKIP() << "cannot bind-mount a file here";
    }
    start("", (dir / "work").string());
    type_line("TARGET.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_NE(find_frame(frames(), 3, 0, "It is mounted from a file system where an overwrite"),
              nullptr);
    reset_machine();
    ASSERT_TRUE(bound.unmount());
    expect_untouched(mounted / "SECRET.DAT", before);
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

}  // namespace
}  // namespace purge_test
