// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos/dos_files.h"
#include "tests/platform/dos_files_fixture.h"

namespace platform {
namespace {

// Interrupts an open that blocks: a blocking open then fails with EINTR
// instead of hanging the test.
class OpenDeadline {
  public:
    OpenDeadline() {
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        ::sigemptyset(&wake.sa_mask);
        ::sigaction(SIGALRM, &wake, &m_before);
        ::alarm(2);
    }
    ~OpenDeadline() {
        ::alarm(0);
        ::sigaction(SIGALRM, &m_before, nullptr);
    }
    OpenDeadline(const OpenDeadline&) = delete;
    OpenDeadline& operator=(const OpenDeadline&) = delete;

  private:
    struct sigaction m_before {};
};

// What another program does to the directory between the name's lookup and
// its open, on the nth open of that lookup (the write open looks at the
// file first, then opens it for writing): each defence of the open must
// catch its own change.
TEST_F(DosFilesTest, ChangesBetweenTheLookupAndTheOpenAreCaught) {
    const std::filesystem::path victim = m_dir / "victim.txt";
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        const char* name;
        uint8_t access;
        int nth_open;
        std::function<void()> change;
        FailureReason reason;
    } kCases[] = {
        {"a name linked after the look", "VICTIM.TXT", open_mode::kReadWriteDenyNone, 2,
         [&] { std::filesystem::create_hard_link(victim, m_dir / "other.txt"); },
         FailureReason::OtherNames},
        {"another file renamed over it", "VICTIM.TXT", open_mode::kReadWriteDenyNone, 1,
         [&] {
             m_dir.write_file("other.txt", "other");
             std::filesystem::rename(m_dir / "other.txt", victim);
         },
         FailureReason::Changed},
        {"another file renamed over it, for reading", "VICTIM.TXT", open_mode::kReadOnly, 1,
         [&] {
             m_dir.write_file("other.txt", "other");
             std::filesystem::rename(m_dir / "other.txt", victim);
         },
         FailureReason::Changed},
        // Root opens it for writing all the same: only the check of the opened file's mode
        // refuses it.
        {"the write bit cleared after the look", "VICTIM.TXT", open_mode::kReadWriteDenyNone, 2,
         [&] { m_dir.chmod("victim.txt", 0444); },
         root ? FailureReason::WriteBitClear : FailureReason::Permission},
        // A FIFO without a writer would hold a blocking open for good.
        {"a FIFO in its place", "VICTIM.TXT", open_mode::kReadOnly, 1,
         [&] {
             std::filesystem::remove(victim);
             m_dir.make_fifo("victim.txt");
         },
         FailureReason::Changed},
        // A link is opened for reading wherever it leads, so only the type of what it
        // leads to keeps a directory out.
        {"a link's target made a directory", "LINKED.TXT", open_mode::kReadOnly, 1,
         [&] {
             std::filesystem::remove(m_dir / "linked.txt");
             m_dir.make_symlink("linked.txt", "subdir");
         },
         FailureReason::None},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"victim.txt", "other.txt", "linked.txt", "subdir"}) {
            std::filesystem::remove_all(m_dir / name);
        }
        m_dir.write_file("victim.txt", "victim");
        m_dir.make_symlink("linked.txt", "victim.txt");
        m_dir.make_dir("subdir");
        ASSERT_EQ(names("V*.*"), std::vector<std::string>{"VICTIM.TXT"});
        int opens = 0;
        m_files.set_open_hook([&](const std::string&) {
            if (++opens == c.nth_open) c.change();
        });
        const OpenDeadline deadline;
        const DosResult<uint16_t> opened = m_files.open(c.name, c.access);
        m_files.set_open_hook({});
        EXPECT_GE(opens, c.nth_open) << "the change was made";
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error, DosError::AccessDenied);
        EXPECT_EQ(opened.reason, c.reason);
    }
}

}  // namespace
}  // namespace platform
