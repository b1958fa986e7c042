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

enum class Call { Read, Write, Delete };

// What another program does to the directory in each race window of the
// file layer, between a check and the step that relies on it: the checks
// after the window must catch its change, and a file swapped in under the
// name is never deleted.
TEST_F(DosFilesTest, ChangesInEachRaceWindowAreCaught) {
    const std::filesystem::path victim = m_dir / "victim.txt";
    const bool root = ::geteuid() == 0;
    const auto swap_in_other = [&] {
        m_dir.write_file("other.txt", "other");
        std::filesystem::rename(m_dir / "other.txt", victim);
    };
    struct Case {
        const char* what;
        RaceWindow window;
        const char* name;
        Call call;
        std::function<void(const std::string&)> change;
        FailureReason reason;
        const char* left = nullptr;  // what the name holds afterwards, where it matters
    } kCases[] = {
        {"a name linked after the look", RaceWindow::BeforeWriteOpen, "VICTIM.TXT", Call::Write,
         [&](const std::string&) {
             std::filesystem::create_hard_link(victim, m_dir / "other.txt");
         },
         FailureReason::OtherNames},
        {"another file renamed over it before the look", RaceWindow::BeforeLook, "VICTIM.TXT",
         Call::Write, [&](const std::string&) { swap_in_other(); }, FailureReason::Changed,
         "other"},
        {"another file renamed over it after the look", RaceWindow::BeforeWriteOpen, "VICTIM.TXT",
         Call::Write, [&](const std::string&) { swap_in_other(); }, FailureReason::Changed,
         "other"},
        {"another file renamed over it, for reading", RaceWindow::BeforeReadOpen, "VICTIM.TXT",
         Call::Read, [&](const std::string&) { swap_in_other(); }, FailureReason::Changed},
        // Root opens it for writing all the same: only the check of the opened file's mode
        // refuses it.
        {"the write bit cleared after the look", RaceWindow::BeforeWriteOpen, "VICTIM.TXT",
         Call::Write, [&](const std::string&) { m_dir.chmod("victim.txt", 0444); },
         root ? FailureReason::WriteBitClear : FailureReason::Permission},
        // A FIFO without a writer would hold a blocking open for good.
        {"a FIFO in its place", RaceWindow::BeforeReadOpen, "VICTIM.TXT", Call::Read,
         [&](const std::string&) {
             std::filesystem::remove(victim);
             m_dir.make_fifo("victim.txt");
         },
         FailureReason::Changed},
        // A link is opened for reading wherever it leads, so only the type of what it
        // leads to keeps a directory out.
        {"a link's target made a directory", RaceWindow::BeforeLinkOpen, "LINKED.TXT", Call::Read,
         [&](const std::string&) {
             std::filesystem::remove(m_dir / "linked.txt");
             m_dir.make_symlink("linked.txt", "subdir");
         },
         FailureReason::None},
        // Between the rule asked of the listed entry and the delete's hold on the name.
        {"another file renamed over it before the delete holds it", RaceWindow::BeforeDeleteHold,
         "VICTIM.TXT", Call::Delete, [&](const std::string&) { swap_in_other(); },
         FailureReason::Changed, "other"},
        {"another file renamed over it once the delete holds it", RaceWindow::BeforeDelete,
         "VICTIM.TXT", Call::Delete, [&](const std::string&) { swap_in_other(); },
         FailureReason::Changed, "other"},
        {"another file put in its place in the private directory", RaceWindow::FileTaken,
         "VICTIM.TXT", Call::Delete,
         [&](const std::string& private_directory) {
             m_dir.write_file("other.txt", "other");
             std::filesystem::rename(m_dir / "other.txt", m_dir / private_directory / "victim.txt");
         },
         FailureReason::Changed, "other"},
        // The directory is everyone's: only a private directory keeps the name safe.
        {"the private directory opened to others", RaceWindow::PrivateDirectoryMade, "VICTIM.TXT",
         Call::Delete,
         [&](const std::string& private_directory) { m_dir.chmod(private_directory, 0777); },
         FailureReason::NoPrivateDirectory, "victim"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"victim.txt", "other.txt", "linked.txt", "subdir"}) {
            std::filesystem::remove_all(m_dir / name);
        }
        m_dir.write_file("victim.txt", "victim");
        m_dir.make_symlink("linked.txt", "victim.txt");
        m_dir.make_dir("subdir");
        const bool everyones = c.window == RaceWindow::PrivateDirectoryMade;
        const std::filesystem::perms mode = std::filesystem::status(m_dir.path()).permissions();
        if (everyones) m_dir.chmod(".", 0777);
        ASSERT_EQ(names("V*.*"), std::vector<std::string>{"VICTIM.TXT"});
        bool changed = false;
        m_files.set_race_hook([&](RaceWindow window, const std::string& name) {
            if (window != c.window || changed) return;
            changed = true;
            c.change(name);
        });
        const OpenDeadline deadline;
        DosError error = DosError::None;
        FailureReason reason = FailureReason::None;
        if (c.call == Call::Delete) {
            const DosStatus removed = m_files.remove(c.name);
            error = removed.error;
            reason = removed.reason;
        } else {
            const DosResult<uint16_t> opened =
                m_files.open(c.name, c.call == Call::Write ? open_mode::kReadWriteDenyNone
                                                           : open_mode::kReadOnly);
            error = opened.error();
            reason = opened.reason();
        }
        m_files.set_race_hook({});
        std::filesystem::permissions(m_dir.path(), mode);
        EXPECT_TRUE(changed) << "the window was reached";
        EXPECT_EQ(error, DosError::AccessDenied);
        EXPECT_EQ(reason, c.reason);
        if (c.left != nullptr) {
            EXPECT_EQ(m_dir.read_file("victim.txt"), c.left);
        }
    }
}

}  // namespace
}  // namespace platform
