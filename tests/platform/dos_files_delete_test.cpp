// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/linux_dir/private_delete.h"
#include "tests/platform/dos_files_fixture.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;

// Another user's uid, for what another user puts in the directory.
constexpr uid_t kOtherUser = 65534;

// The names in the directory, sorted, each name of klento's own as "<private>".
Strings entries(const std::filesystem::path& directory) {
    static const std::regex kPrivate(R"(\.klento-[0-9a-f]{16})");
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        names.push_back(std::regex_match(name, kPrivate) ? "<private>" : name);
    }
    std::ranges::sort(names);
    return names;
}

// At the moment the file stands in the private directory, which is what a
// kill that cannot be caught leaves, that directory is the user's alone and holds nothing but the
// file, under its own name; the delete then leaves nothing of its own,
// whoever else may write the directory.
TEST_F(DosFilesTest, AKillDuringTheDeleteWouldLeaveThePrivateDirectoryWithTheFileAlone) {
    for (const mode_t mode : {0700, 0777, 01777}) {
        SCOPED_TRACE(mode);
        m_dir.chmod(".", mode);
        m_dir.write_file("victim.txt", "0000");
        m_dir.write_file("other.txt", "other");
        ASSERT_EQ(names(), Strings({"OTHER.TXT", "VICTIM.TXT"}));
        int steps = 0;
        m_files.set_race_hook([&](RaceWindow step, const std::string& name) {
            if (step == RaceWindow::PrivateDirectoryMade) ++steps;
            if (step != RaceWindow::FileTaken) return;
            ++steps;
            // Only a signal that cannot be caught ends the program here.
            sigset_t blocked;
            ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
            for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                EXPECT_EQ(::sigismember(&blocked, ending), 1) << ending;
            }
            EXPECT_EQ(entries(m_dir.path()), Strings({"<private>", "other.txt"}));
            struct stat status {};
            ASSERT_EQ(::lstat((m_dir / name).c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 07777, 0700u);
            EXPECT_EQ(status.st_uid, ::geteuid());
            EXPECT_EQ(entries(m_dir / name), Strings{"victim.txt"});
            EXPECT_EQ(m_dir.read_file(name + "/victim.txt"), "0000");
        });
        EXPECT_TRUE(m_files.remove("VICTIM.TXT").ok());
        m_files.set_race_hook({});
        EXPECT_EQ(steps, 2);
        EXPECT_EQ(entries(m_dir.path()), Strings{"other.txt"});
        std::filesystem::remove(m_dir / "other.txt");
    }
}

// The removes of a run share one private directory, which no search shows
// and which goes at the run's end. Before each remove it is checked through
// its handle: one that is no longer private, or gone, is replaced; one moved
// aside still serves, since only its handle is used.
TEST_F(DosFilesTest, TheRemovesOfARunShareOnePrivateDirectoryCheckedBeforeEach) {
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path& kept)> between;
        int made;  // private directories made for the three removes
        Strings left;
    } const kCases[] = {
        {"left alone", [](const std::filesystem::path&) {}, 1, {}},
        {"let others write it",
         [](const std::filesystem::path& kept) { ASSERT_EQ(::chmod(kept.c_str(), 0777), 0); },
         3,
         {}},
        {"removed",
         [](const std::filesystem::path& kept) { std::filesystem::remove(kept); },
         3,
         {}},
        {"removed by the handler of an ending signal",
         [](const std::filesystem::path&) { remove_kept_private_directory(); },
         3,
         {}},
        {"moved aside",
         [&](const std::filesystem::path& kept) { std::filesystem::rename(kept, m_dir / "moved"); },
         1,
         {"moved"}},
    };
    const Strings files = {"one.txt", "three.txt", "two.txt"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& name : files) m_dir.write_file(name, "0000");
        ASSERT_EQ(names("*.*", 0x16), Strings({"ONE.TXT", "THREE.TXT", "TWO.TXT"}));
        int made = 0;
        std::filesystem::path kept;
        m_files.set_race_hook([&](RaceWindow step, const std::string& name) {
            if (step == RaceWindow::PrivateDirectoryMade) ++made;
            if (step == RaceWindow::FileTaken) kept = m_dir / name;
        });
        {
            const DeleteRun run(m_files);
            std::size_t left = files.size();
            for (const std::string& name : files) {
                EXPECT_TRUE(m_files.remove(name).ok()) << name;
                // Hidden directories too: the search shows every entry but this one.
                Strings shown = names("*.*", 0x16);
                std::erase(shown, "MOVED");
                EXPECT_EQ(shown.size(), --left);
                if (!std::filesystem::exists(kept)) continue;
                EXPECT_TRUE(std::filesystem::is_empty(kept));
                c.between(kept);
            }
        }
        m_files.set_race_hook({});
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(entries(m_dir.path()), c.left);
    }
}

// Another user, who may write the directory, acts at a step of the delete:
// the file is deleted or left under its name, and nothing of the other
// user's is touched.
TEST_F(DosFilesTest, AnotherUserAtAStepOfTheDeleteReachesNothingButTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's files needs root";
    const auto others_directory = [&](const std::string& name) {
        m_dir.make_dir(name);
        ASSERT_EQ(::chown((m_dir / name).c_str(), kOtherUser, kOtherUser), 0);
    };
    // The private directory moved aside (over the last one moved, which it
    // replaces, both empty), and another user's under its name.
    const auto taken_over = [&](const std::string& name) {
        std::filesystem::rename(m_dir / name, m_dir / "moved");
        others_directory(name);
    };
    struct Case {
        const char* label;
        RaceWindow step;
        int times;  // how many deletes' steps it acts at
        std::function<void(const std::string& private_directory)> act;
        bool deleted;
        Strings left;
    } const kCases[] = {
        {"another's directory in place of the one made",
         RaceWindow::PrivateDirectoryMade,
         1,
         taken_over,
         true,
         {"<private>", "moved"}},
        {"another's directory in place of each one made",
         RaceWindow::PrivateDirectoryMade,
         100,
         taken_over,
         false,
         {"<private>", "moved", "victim.txt"}},
        {"the private directory moved, another's empty one in its place",
         RaceWindow::FileTaken,
         1,
         taken_over,
         true,
         {"<private>", "moved"}},
        {"the private directory exchanged with another's file",
         RaceWindow::FileTaken,
         1,
         [&](const std::string& name) {
             m_dir.write_file("decoy", "decoy");
             ASSERT_EQ(::chown((m_dir / "decoy").c_str(), kOtherUser, kOtherUser), 0);
             ASSERT_EQ(::renameat2(AT_FDCWD, (m_dir / name).c_str(), AT_FDCWD,
                                   (m_dir / "decoy").c_str(), RENAME_EXCHANGE),
                       0);
         },
         true,
         {"<private>", "decoy"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
        m_dir.chmod(".", 0777);
        m_dir.write_file("victim.txt", "0000");
        ASSERT_EQ(names(), Strings{"VICTIM.TXT"});
        int acted = 0;
        m_files.set_race_hook([&](RaceWindow step, const std::string& name) {
            if (step == c.step && acted++ < c.times) c.act(name);
        });
        const DosStatus removed = m_files.remove("VICTIM.TXT");
        m_files.set_race_hook({});
        EXPECT_EQ(removed.ok(), c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(removed.reason, FailureReason::NoPrivateDirectory);
        }
        // Another's directory under each name tried, at most.
        Strings left = entries(m_dir.path());
        left.erase(std::unique(left.begin(), left.end()), left.end());
        EXPECT_EQ(left, c.left);
        // The user's own moved aside stays, empty: nobody can tell where it went.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            if (entry.is_directory()) {
                EXPECT_TRUE(std::filesystem::is_empty(entry.path())) << entry.path();
            }
        }
        if (c.deleted) continue;
        EXPECT_EQ(m_dir.read_file("victim.txt"), "0000");
    }
}

// Where the directory made for the delete lets others in too (a file system
// that keeps no modes gives every directory the same), it does not serve:
// only a directory that nobody else may write has the name deleted as it
// stands. Nothing of the delete's own stays.
TEST_F(DosFilesTest, ADirectoryMadeThatOthersMayWriteServesNoDelete) {
    struct Case {
        const char* label;
        mode_t directory;
        FailureReason reason;
        Strings left;
    } const kCases[] = {
        {"in a directory only its owner may write", 0755, FailureReason::None, {}},
        {"in a directory others may write",
         0777,
         FailureReason::NoPrivateDirectory,
         {"victim.txt"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        m_dir.chmod(".", c.directory);
        m_dir.write_file("victim.txt", "0000");
        ASSERT_EQ(names(), Strings{"VICTIM.TXT"});
        m_files.set_race_hook([&](RaceWindow step, const std::string& name) {
            if (step == RaceWindow::PrivateDirectoryMade) m_dir.chmod(name, 0777);
        });
        const DosStatus removed = m_files.remove("VICTIM.TXT");
        m_files.set_race_hook({});
        EXPECT_EQ(removed.reason, c.reason);
        EXPECT_EQ(entries(m_dir.path()), c.left);
    }
}

}  // namespace
}  // namespace platform
