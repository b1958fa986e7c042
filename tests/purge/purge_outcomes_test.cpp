// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/linux_dir/extent_map.h"
#include "purge/purge_scratch.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/other_process.h"

// What a purge says when it cannot do all that it set out to: the reason
// under a refusal, a delete that fails after the overwrite, a file that grows
// meanwhile, holes, and more matches than the target list holds.
namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

bool is_root() {
    return ::geteuid() == 0;
}

ino_t inode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

std::string first_bytes(const std::filesystem::path& path, std::size_t count) {
    std::string bytes(count, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes;
}

bool frame_asks_for_confirmation(const Frame& frame) {
    for (int row = 0; row < platform::TextScreen::kRows; ++row) {
        if (frame.text(row).find(" Are you sure?") != std::string::npos) return true;
    }
    return false;
}

// Users who are not root, nor each other.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;
constexpr uid_t kOtherUser = 65533;

class PurgeOutcomeTest : public PurgeFixture {
  public:
    // Another program with the file open for writing, until the test ends.
    std::optional<test_support::WriterElsewhere> writer;

    // Runs `act` once, while the confirmation waits for its key.
    void at_confirmation(std::function<void()> act) {
        host.on_wait = [this, act = std::move(act)](const Frame& frame) {
            if (!m_acted && frame_asks_for_confirmation(frame)) {
                m_acted = true;
                act();
            }
        };
    }

  private:
    bool m_acted = false;
};

// Who runs the purge: the test's own user, or kUser, who is not root.
enum class Runner { Tester, User };

// The access-denied notice keeps its text and place; row 3 says why.
struct RefusalCase {
    const char* label;
    // Lays out TARGET.DAT in work/ (and what else the case needs); false to skip.
    std::function<bool(PurgeOutcomeTest&, const test_support::TempDir&)> lay_out;
    const char* reason;  // "" where the notice says it all
    Runner runner = Runner::Tester;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.label;
}

class PurgeRefusalTest : public PurgeOutcomeTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// Another user's file that anyone may write, in a directory that anyone may
// write, held open and locked by another program.
std::function<bool(PurgeOutcomeTest&, const test_support::TempDir&)> others_file_locked(
    test_support::HeldLock lock) {
    return [lock](PurgeOutcomeTest& t, const test_support::TempDir& d) {
        d.chmod("work", 0777);
        d.chmod("work/TARGET.DAT", 0666);
        t.writer.emplace(d / "work/TARGET.DAT", lock);
        return t.writer->holding() &&
               ::chown((d / "work/TARGET.DAT").c_str(), kOtherUser, kOtherUser) == 0;
    };
}

const RefusalCase kRefusals[] = {
    {"write bit clear",
     [](PurgeOutcomeTest&, const auto& d) {
         d.chmod("work/TARGET.DAT", 0444);
         return true;
     },
     ""},
    {"second name in another directory",
     [](PurgeOutcomeTest&, const auto& d) {
         std::filesystem::create_hard_link(d / "work/TARGET.DAT", d / "outside/TAXES.TXT");
         return true;
     },
     "It has other names (hard links): the overwrite would change them too."},
    {"4 GiB",
     [](PurgeOutcomeTest&, const auto& d) {
         std::filesystem::resize_file(d / "work/TARGET.DAT", 0x100000000);
         return true;
     },
     "It is 4 GiB or larger."},
    {"replaced after the listing",
     [](PurgeOutcomeTest& t, const auto& d) {
         t.at_confirmation([&d] {
             std::filesystem::rename(d / "work/TARGET.DAT", d / "outside/OLD.DAT");
             d.write_file("work/TARGET.DAT", file_contents(1000, 5));
             std::filesystem::remove(d / "outside/OLD.DAT");
         });
         return true;
     },
     "It was changed or replaced since it was listed."},
    {"deleted after the listing",
     [](PurgeOutcomeTest& t, const auto& d) {
         t.at_confirmation([&d] { std::filesystem::remove(d / "work/TARGET.DAT"); });
         return true;
     },
     "It is gone since it was listed."},
    {"no read permission",
     [](PurgeOutcomeTest&, const auto& d) {
         d.chmod("work/TARGET.DAT", 0200);
         return !is_root();  // root reads it anyway
     },
     "Permission denied."},
    {"immutable",
     [](PurgeOutcomeTest&, const auto& d) { return chattr(d / "work/TARGET.DAT", "+i"); },
     "It is immutable."},
    {"append-only",
     [](PurgeOutcomeTest&, const auto& d) { return chattr(d / "work/TARGET.DAT", "+a"); },
     "It is append-only."},
    {"in an append-only directory",
     [](PurgeOutcomeTest&, const auto& d) { return chattr(d / "work", "+a"); },
     "The directory is immutable or append-only: its name cannot be deleted."},
    {"open for writing in another program",
     [](PurgeOutcomeTest& t, const auto& d) {
         t.writer.emplace(d / "work/TARGET.DAT");
         return t.writer->holding();
     },
     "It is open in another program."},
    // Another user's file that anyone may write, in a directory that anyone
    // may write but whose names only their owners may delete.
    {"another user's in a sticky directory",
     [](PurgeOutcomeTest&, const auto& d) {
         d.chmod("work", 01777);
         d.chmod("work/TARGET.DAT", 0666);
         return ::chown((d / "work/TARGET.DAT").c_str(), kOtherUser, kOtherUser) == 0;
     },
     "The directory is sticky: only its owner or the file's may delete the name.", Runner::User},
    {"in a directory the user may not write",
     [](PurgeOutcomeTest&, const auto& d) {
         d.chmod("work/TARGET.DAT", 0666);
         return ::chown((d / "work/TARGET.DAT").c_str(), kUser, kUserGroup) == 0;
     },
     "The directory's rights keep you from deleting its name.", Runner::User},
    // Without CAP_LEASE no lease can be had on another user's file: the
    // locks of the program beside the purge tell that it is in use.
    {"another user's, locked by another program (POSIX)",
     others_file_locked(test_support::HeldLock::Posix), "Another program holds a lock on it.",
     Runner::User},
    {"another user's, locked by another program (flock)",
     others_file_locked(test_support::HeldLock::Flock), "Another program holds a lock on it.",
     Runner::User},
};

TEST_P(PurgeRefusalTest, RowThreeSaysWhyAndNothingChanges) {
    const RefusalCase& c = GetParam();
    dir.make_dir("work");
    dir.make_dir("outside");
    dir.write_file("work/TARGET.DAT", file_contents(1000));
    const ChattrUndo undo_file(dir / "work/TARGET.DAT", "-ia");
    const ChattrUndo undo_directory(dir / "work", "-a");
    if (c.runner == Runner::User && !is_root()) GTEST_SKIP() << "only root can act as another user";
    if (!c.lay_out(*this, dir)) GTEST_SKIP() << "cannot be laid out here";
    // Made as the tester: the temporary directory above may be closed to the user.
    start("", (dir / "work").string());
    type_line("TARGET.DAT");
    host.type_text("Yk");
    {
        std::optional<test_support::ActingUser> user;
        if (c.runner == Runner::User) user.emplace(kUser, kUserGroup);
        ASSERT_TRUE(!user || user->acting());
        EXPECT_EQ(purge(), Ending::Returned);
    }

    const Frame* notice =
        find_frame(frames(), 2, 0, "\"TARGET.DAT\" File Access Denied (Read Only) ");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(2, 44, 14), " PRESS ANY KEY");
    const std::string reason = c.reason;
    EXPECT_EQ(notice->text(3), reason + std::string(80 - reason.size(), ' '));
    if (!reason.empty()) {
        EXPECT_TRUE(attribute_is(*notice, 3, 0, static_cast<int>(reason.size()) - 1, 0x07));
    }
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
    EXPECT_EQ(screen_now().text(12), std::string(80, ' ')) << "no completion notice";

    // Whatever stands under the name now, and every other name, unchanged.
    for (const char* name : {"work/TARGET.DAT", "outside/TAXES.TXT"}) {
        if (::access((dir / name).c_str(), R_OK) != 0) continue;
        const std::string bytes = first_bytes(dir / name, 1000);
        EXPECT_TRUE(bytes == file_contents(1000) || bytes == file_contents(1000, 5)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, PurgeRefusalTest, ::testing::ValuesIn(kRefusals),
                         LabelAsTestName());

// The overwrite went through, the delete did not: the user is told that the
// name remains, and the completion says that nothing was purged. What the
// checks before the first write would refuse comes about while the file is
// overwritten.
struct DeleteCase {
    const char* label;
    const char* chattr_flags;  // on the directory; nullptr: its mode instead
    const char* reason;
};

const DeleteCase kDeleteCases[] = {
    {"append-only directory", "+a",
     "The directory is immutable or append-only: its name cannot be deleted."},
    {"directory without write permission", nullptr,
     "The directory's rights keep you from deleting its name."},
};

void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.label;
}

class PurgeDeleteFailureTest : public PurgeOutcomeTest,
                               public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(PurgeDeleteFailureTest, NotDeletedNoticeThenACompletionOfNonePurged) {
    const DeleteCase& c = GetParam();
    dir.make_dir("work");
    dir.write_file("work/TARGET.DAT", file_contents(3 * kBlock));
    const std::filesystem::path work = dir / "work";
    if (c.chattr_flags != nullptr && !chattr(work, "-a")) GTEST_SKIP() << "no chattr here";
    const ChattrUndo undo(work, "-a");
    // Root may write any directory: kUser's own then takes its rights away.
    const bool as_user = c.chattr_flags == nullptr && is_root();
    if (as_user) {
        ASSERT_EQ(::chown(work.c_str(), kUser, kUserGroup), 0);
        ASSERT_EQ(::chown((work / "TARGET.DAT").c_str(), kUser, kUserGroup), 0);
    }
    // Made as the tester: the temporary directory above may be closed to the user.
    start("", work.string());
    const int work_fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work_fd, 0);
    std::optional<test_support::ActingUser> user;
    if (as_user) user.emplace(kUser, kUserGroup);
    bool changed = false;
    host.on_busy = [&](platform::KeyQueue&) {
        if (changed) return;
        changed = true;
        if (c.chattr_flags != nullptr) {
            EXPECT_TRUE(chattr(work, c.chattr_flags));
        } else {
            // Through the handle: the user may not pass the directories above.
            EXPECT_EQ(::fchmod(work_fd, 0555), 0);
        }
    };
    type_line("TARGET.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);
    user.reset();
    if (c.chattr_flags == nullptr) dir.chmod("work", 0755);
    ::close(work_fd);

    const Frame* notice =
        find_frame(frames(), 14, 0, "Overwritten, but NOT deleted \"TARGET.DAT\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(attribute_is(*notice, 14, 0, 28, 0x0C));
    EXPECT_TRUE(attribute_is(*notice, 14, 29, 40, 0x0F));
    const std::string reason = c.reason;
    EXPECT_EQ(notice->text(14, 41, 14), " PRESS ANY KEY");
    EXPECT_EQ(notice->text(15), reason + std::string(80 - reason.size(), ' '));
    EXPECT_TRUE(attribute_is(*notice, 15, 0, static_cast<int>(reason.size()) - 1, 0x07));
    EXPECT_EQ(notice->text(12, 30, 20), "STANDBY PLEASE......");

    EXPECT_EQ(dir.read_file("work/TARGET.DAT"), std::string(3 * kBlock, '0'));
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
    const std::string row = "0 of 1 file purged; the notices named the others.";
    const Frame* done = find_frame(host.paused, 14, 15, row);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(12), std::string(80, ' ')) << "nothing claimed purged";
    EXPECT_FALSE(done->cursor_visible);
    // Two pauses of 10 ticks, one tick a read: nothing waits for a key.
    EXPECT_GE(host.paused_reads[done - host.paused.data()], 2 * 11);
    EXPECT_FALSE(program->state.file_open);
}

INSTANTIATE_TEST_SUITE_P(Directories, PurgeDeleteFailureTest, ::testing::ValuesIn(kDeleteCases),
                         LabelAsTestName());

// Another program opens the file while it is overwritten: its open waits
// for the purge's lease, and the purge, which sees the lease broken, says
// so and counts the file as not purged; the name is still deleted.
TEST_F(PurgeOutcomeTest, AFileOpenedElsewhereDuringTheOverwriteIsToldAndNotCountedAsPurged) {
    dir.write_file("BIG.DAT", file_contents(3 * kBlock));
    start();
    watch_closes();
    const ino_t inode = inode_of(dir / "BIG.DAT");
    std::optional<test_support::OpenerElsewhere> opener;
    host.on_busy = [&](platform::KeyQueue&) {
        if (!opener) opener.emplace(dir / "BIG.DAT");
    };
    type_line("BIG.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);

    ASSERT_TRUE(opener && opener->broke_lease()) << "no lease was broken";
    const Frame* notice = find_frame(
        frames(), 14, 0, "\"BIG.DAT\" Overwritten, but another program opened it meanwhile.");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(15, 0, 65),
              "Its name is deleted; that program may keep or write the contents.");
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
    EXPECT_EQ(find_frame(host.paused, 12, 21, "{{{{{{{"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DAT"));
    EXPECT_EQ(at_close[inode].contents, std::string(3 * kBlock, '0'));
    EXPECT_NE(host.record().find("BIG.DAT (overwritten and deleted, but another program opened "
                                 "it meanwhile)"),
              std::string::npos)
        << host.record();
}

// A program running from the file keeps it from being written (ETXTBSY).
TEST_F(PurgeOutcomeTest, AFileThatAProgramRunsFromIsRefusedWithItsReason) {
    std::filesystem::copy_file("/bin/sleep", dir / "RUNNING.EXE");
    const std::string program_bytes = dir.read_file("RUNNING.EXE");
    const pid_t running = ::fork();
    if (running == 0) {
        ::execl((dir / "RUNNING.EXE").c_str(), "RUNNING.EXE", "30", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(running, 0);
    // Until it runs, the file is only a file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string exe = "/proc/" + std::to_string(running) + "/exe";
    std::error_code error;
    while (std::filesystem::read_symlink(exe, error) != dir / "RUNNING.EXE" &&
           std::chrono::steady_clock::now() < deadline) {
        ::usleep(1000);
    }
    start();
    type_line("RUNNING.EXE");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    const Frame* notice =
        find_frame(frames(), 2, 0, "\"RUNNING.EXE\" File Access Denied (Read Only) ");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(3, 0, 29), "A program is running from it.");
    EXPECT_EQ(dir.read_file("RUNNING.EXE"), program_bytes);
}

TEST_F(PurgeOutcomeTest, WhatIsAppendedMeanwhileIsOverwrittenToTheNewEnd) {
    dir.write_file("LOG.DAT", file_contents(3 * kBlock));
    const ino_t held = inode_of(dir / "LOG.DAT");
    start();
    watch_closes();
    // Another writer appends between the first and second block.
    files->inject_fault(FileOp::Write, 2, FaultKind::Grow);
    type_line("LOG.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    EXPECT_EQ(at_close[held].contents,
              std::string(3 * kBlock + platform::headless::kGrowBytes, '0'));
    EXPECT_FALSE(std::filesystem::exists(dir / "LOG.DAT"));
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 1u);
}

TEST_F(PurgeOutcomeTest, AFileCutMeanwhileIsOverwrittenToItsNewEnd) {
    dir.write_file("LOG.DAT", file_contents(4 * kBlock));
    const ino_t held = inode_of(dir / "LOG.DAT");
    start();
    watch_closes();
    // Another writer cuts the file to half before the second block.
    files->inject_fault(FileOp::Write, 2, FaultKind::Shrink);
    type_line("LOG.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    EXPECT_EQ(at_close[held].contents, std::string(2 * kBlock, '0'));
    EXPECT_FALSE(std::filesystem::exists(dir / "LOG.DAT"));
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 1u);
}

TEST_F(PurgeOutcomeTest, AFileStillGrowingAfterThreeRoundsIsKeptWithTheReason) {
    dir.write_file("LOG.DAT", file_contents(kBlock));
    start();
    for (int commit = 1; commit <= 3; ++commit) {
        files->inject_fault(FileOp::Commit, commit, FaultKind::Grow);
    }
    type_line("LOG.DAT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Aborted);

    const Frame* notice = find_frame(frames(), 14, 0, "Can't overwrite file \"LOG.DAT\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(16, 0, 28), "It is in use, still growing.");
    EXPECT_TRUE(attribute_is(*notice, 16, 0, 27, 0x07));
    // Three rounds overwrote the file and two appends; the third append stands.
    const std::size_t grow = platform::headless::kGrowBytes;
    EXPECT_EQ(dir.read_file("LOG.DAT"),
              std::string(kBlock + 2 * grow, '0') + std::string(grow, 'G'));
}

TEST_F(PurgeOutcomeTest, ASparseFileCostsWhatItsDataCosts) {
    // 4 GiB - 1 with 12 bytes of data in the middle of a block.
    constexpr off_t kDataAt = 0x80000000 + 5000;
    dir.write_file("SPARSE.DAT", "");
    {
        const int fd = ::open((dir / "SPARSE.DAT").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "<<12 bytes>>", 12, kDataAt), 12);
        ASSERT_EQ(::ftruncate(fd, 0xFFFFFFFF), 0);
        ::close(fd);
    }
    const ino_t inode = inode_of(dir / "SPARSE.DAT");
    start();
    files->keep_written_files();
    type_line("SPARSE.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    // Read through the seam's hold on it, not whole: the whole file would be 4 GiB.
    std::string data(12, '\0');
    blkcnt_t blocks = 0;
    const int fd = files->open_kept_file(inode);
    EXPECT_EQ(::pread(fd, data.data(), data.size(), kDataAt), 12);
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    blocks = status.st_blocks;
    ::close(fd);

    EXPECT_FALSE(std::filesystem::exists(dir / "SPARSE.DAT"));
    EXPECT_EQ(data, std::string(12, '0'));
    EXPECT_LE(blocks * 512, 1024 * 1024) << "the holes were filled";
}

TEST_F(PurgeOutcomeTest, MatchesPastTheTargetListAreCountedAndReachedByTheNextPurge) {
    // 13 bytes a name: 5040 names and the empty entry fill the list.
    constexpr int kFiles = 5100;
    constexpr int kListed = 5040;
    for (int i = 1; i <= kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        dir.write_file(name, "");
    }
    start();
    type_line("*.TXT");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);

    const Frame end = screen_now();
    EXPECT_EQ(end.text(12, 21, 38), "{{{{{{{ File/s has been Purged }}}}}}}");
    const std::string left = "60 more matching file/s were left untouched: P again reaches them.";
    const int width = static_cast<int>(left.size());
    const int column = (80 - width) / 2;
    // The notice, and the key prompt on its own row, so that neither wraps.
    EXPECT_EQ(end.text(16, column, width), left);
    EXPECT_TRUE(attribute_is(end, 16, column, column + width - 1, 0x0E));
    EXPECT_EQ(end.text(17, 32, 14), " PRESS ANY KEY");
    EXPECT_EQ(end.text(14), std::string(80, ' ')) << "every listed file was purged";
    int remaining = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++remaining;
    }
    EXPECT_EQ(remaining, kFiles - kListed);

    // The next purge takes the rest, and then the completion stands alone.
    reset_machine();
    start();
    type_line("*.TXT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(screen_now().text(14), std::string(80, ' '));
}

// Whether the file's data has its place on the disk, as its extent map tells:
// nothing where the file system reports no map.
std::optional<bool> placed_on_disk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::vector<platform::Extent>> extents = platform::read_extents(fd);
    ::close(fd);
    if (!extents || extents->empty()) return std::nullopt;
    return std::ranges::all_of(*extents, [](const platform::Extent& e) { return e.placed; });
}

// The file system writes the overwrite where the data lay, or elsewhere (as
// the file layer makes it for the test): only data whose place was known
// before counts, and a file whose blocks moved is deleted but not purged.
TEST_F(PurgeOutcomeTest, AnOverwriteWrittenToNewBlocksIsToldAndNotCountedAsPurged) {
    enum class Data { Committed, NotYetPlaced };
    struct Case {
        const char* label;
        Data data;
        bool moved;  // the commit writes to new blocks
        bool told;
    } const kCases[] = {
        {"committed data overwritten in place", Data::Committed, false, false},
        {"committed data written to new blocks", Data::Committed, true, true},
        {"data without a place yet, then new blocks", Data::NotYetPlaced, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        const std::filesystem::path path = dir / "DATA.DAT";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string bytes = file_contents(3 * kBlock);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (c.data == Data::Committed) {
            ASSERT_EQ(::fsync(fd), 0);
        }
        ::close(fd);
        const std::optional<bool> placed = placed_on_disk(path);
        if (!placed) GTEST_SKIP() << "the file system here reports no extent map";
        if (*placed != (c.data == Data::Committed)) {
            std::cerr << "skipped: the data's place is not as the case needs\n";
            std::filesystem::remove(path);
            continue;
        }
        const ino_t held = inode_of(path);
        start();
        watch_closes();
        if (c.moved) files->inject_fault(FileOp::Commit, 1, FaultKind::Move);
        type_line("DATA.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Returned);

        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(at_close[held].contents, std::string(3 * kBlock, '0'));
        const Frame* notice = find_frame(
            frames(), 14, 0,
            "\"DATA.DAT\" Overwritten and deleted, but the file system moved its blocks:");
        EXPECT_EQ(notice != nullptr, c.told);
        if (notice != nullptr) {
            EXPECT_TRUE(attribute_is(*notice, 14, 0, 9, 0x0F));
            EXPECT_TRUE(attribute_is(*notice, 14, 10, 72, 0x0C));
            EXPECT_EQ(notice->text(15, 0, 54),
                      "the old contents may remain on the disk. PRESS ANY KEY");
            EXPECT_TRUE(attribute_is(*notice, 15, 0, 39, 0x0C));
        }
        EXPECT_EQ(purge::purge_scratch(*program).purged_count, c.told ? 0u : 1u);
        const bool completed = find_frame(host.paused, 12, 21, "{{{{{{{") != nullptr;
        EXPECT_EQ(completed, !c.told);
    }
}

}  // namespace
}  // namespace purge_test
