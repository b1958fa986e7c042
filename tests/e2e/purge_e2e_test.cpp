// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/held_program.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_checksum.h"

// The real klento in a real terminal: P, a pattern, Y, and on the disk the
// matching files are gone and nothing else has changed.
namespace {

// The bytes of the file of a descriptor opened with O_PATH, which no lease
// counts as an open: read through a new open of the descriptor itself,
// which reaches the file after its delete.
std::string bytes_through(int path_fd) {
    const int fd = ::open(("/proc/self/fd/" + std::to_string(path_fd)).c_str(), O_RDONLY);
    if (fd < 0) return "<reopen failed>";
    struct stat status {};
    std::string bytes = "<fstat failed>";
    if (::fstat(fd, &status) == 0) {
        bytes.assign(static_cast<std::size_t>(status.st_size), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), 0) != status.st_size) bytes = "<pread failed>";
    }
    ::close(fd);
    return bytes;
}

TEST(PurgeEndToEnd, PatternAndYesPurgeTheMatchingFilesOnly) {
    test_support::TempDir dir;
    dir.make_dir("work");
    dir.make_dir("outside");
    dir.write_file("outside/FAR.TMP", "elsewhere");
    dir.write_file("work/A.TMP", std::string(70000, 'a'));
    dir.write_file("work/b.tmp", "lower-case host name");
    dir.write_file("work/KEEP.DAT", "keep");
    dir.make_dir("work/SUB");
    dir.write_file("work/SUB/C.TMP", "below");
    dir.make_symlink("work/LINK.TMP", "../outside/FAR.TMP");
    test_support::TreeChecksum before = test_support::tree_checksum(dir.path());
    // The inode lives on while held, so the bytes the purge left can be read.
    const int held = ::open((dir / "work/A.TMP").c_str(), O_PATH);
    ASSERT_GE(held, 0);

    e2e::TmuxSession session({KLENTO_PATH}, dir / "work");
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
    session.type("*.tmp");
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.answer("y");
    ASSERT_TRUE(session.wait_for_text("Purge a file/s")) << "the menu is back";
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);

    EXPECT_FALSE(std::filesystem::exists(dir / "work/A.TMP"));
    EXPECT_FALSE(std::filesystem::exists(dir / "work/b.tmp"));
    EXPECT_EQ(bytes_through(held), std::string(70000, '0'));
    ::close(held);
    test_support::TreeChecksum after = test_support::tree_checksum(dir.path());
    for (const char* changed : {"work", "work/A.TMP", "work/b.tmp"}) {
        before.erase(changed);
        after.erase(changed);
    }
    EXPECT_EQ(after, before);
}

// A file that takes more than a second shows its progress under the
// standby text. The program is held still for longer than that at its first
// block, so a disk of any speed shows the row; and again while the test
// reads the screen around it.
TEST(PurgeEndToEnd, ALargeFileShowsItsProgress) {
    test_support::TempDir dir;
    constexpr std::size_t kMiB = 1024 * 1024;
    {
        const int fd = ::open((dir / "BIG.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(kMiB, 'b');
        for (int i = 0; i < 2048; ++i) {
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(kMiB));
        }
        ::close(fd);
    }
    const e2e::FirstWriteWatch overwrite(dir / "BIG.DAT");

    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
    session.type("BIG.DAT");
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.answer("y");
    ASSERT_TRUE(overwrite.wait()) << "the overwrite never began\n" << session.screen();
    const std::optional<pid_t> pid = session.program_pid();
    ASSERT_TRUE(pid.has_value());
    {
        const e2e::HeldProgram hold(*pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // Drawn at the next block, and kept for the rest of 2 GiB and its commit.
    std::string progress;
    ASSERT_TRUE(session.wait_until(
        [&](const std::string& screen) {
            const std::size_t at = screen.find(" of 2,147,483,648 bytes");
            if (at == std::string::npos) return false;
            progress = screen.substr(screen.rfind('\n', at) + 1);
            progress = progress.substr(0, progress.find('\n'));
            return true;
        },
        "the progress row"));
    {
        const e2e::HeldProgram hold(*pid);
        const std::vector<std::string> rows = session.rows();
        EXPECT_NE(rows[12].find("STANDBY PLEASE......"), std::string::npos);
    }
    EXPECT_EQ(progress.find("\"BIG.DAT\"  "), 0u) << progress;
    EXPECT_NE(progress.find(" bytes  "), std::string::npos) << progress;
    EXPECT_EQ(progress.back(), '%') << progress;

    ASSERT_TRUE(session.wait_for_text("Purge a file/s", std::chrono::seconds(120)));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DAT"));
}

}  // namespace
