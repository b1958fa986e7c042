#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_checksum.h"

// The real klento in a real terminal: P, a pattern, Y, and on the disk the
// matching files are gone and nothing else has changed.
namespace {

std::string bytes_through(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return "<fstat failed>";
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != status.st_size) return "<pread failed>";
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
    const int held = ::open((dir / "work/A.TMP").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    e2e::TmuxSession session({KLENTO_PATH}, dir / "work");
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
    session.type("*.tmp");
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.type("y");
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

}  // namespace
