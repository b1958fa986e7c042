// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/x_terminal_session.h"
#include "tests/support/temp_dir.h"

// The real klento in a real xterm, keys typed as a keyboard types them: with
// NumLock on, the keypad sends digits unless klento turns xterm's NumLock
// modifiers off, and Ctrl+M sends Enter's byte unless it turns
// modifyOtherKeys on.
namespace {

// modifyOtherKeys at 1, not xterm's 0, so that it shows being given back as it was.
constexpr const char* kModesBefore = "\\033[>4;1m";

TEST(XtermEndToEnd, KeypadAndCtrlMActInTheBrowserAndTheModesAreGivenBack) {
    if (std::optional<std::string> missing = e2e::XTerminalSession::missing_programs()) {
        GTEST_SKIP() << "needs " << *missing;
    }
    test_support::TempDir dir;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) dir.write_file(name, "x");

    e2e::XTerminalSession xterm({KLENTO_PATH}, dir.path(), TERMINAL_ANSWERS_PATH, kModesBefore);
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"s"});
    ASSERT_TRUE(xterm.wait_for_text("Select Bar at file number: 1\n"));
    xterm.press({"KP_2"});
    ASSERT_TRUE(xterm.wait_for_text("Select Bar at file number: 2\n"));
    xterm.press({"ctrl+m"});
    ASSERT_TRUE(xterm.wait_for_text("\"Marked\" files: 1\n"));
    EXPECT_TRUE(xterm.wait_for_text("Select Bar at file number: 3\n"));
    xterm.press({"KP_8"});
    EXPECT_TRUE(xterm.wait_for_text("Select Bar at file number: 2\n"));
    const std::string screen = xterm.screen();
    EXPECT_NE(screen.find("\nB        DAT<\n"), std::string::npos) << screen;
    xterm.press({"Escape"});
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"x"});
    EXPECT_EQ(xterm.wait_for_exit(), 0);

    // NumLock's modifiers on, modifyOtherKeys as set (an xterm before patch 377 does not tell).
    const std::string before = xterm.answers_before();
    EXPECT_TRUE(before.starts_with("\\e[>4;1m\\e[?1035;1$y") || before.starts_with("\\e[?1035;1$y"))
        << before;
    EXPECT_EQ(xterm.answers_after(), before);
}

// xterm's own default TERM=xterm names 8 colours, but xterm shows 256 and
// its version's answer says so: the menu's bright green is the 256-colour
// cube's nearest to the VGA's, not xterm's bold bright green.
TEST(XtermEndToEnd, WithTermXtermTheMenuIsInTheVgaColours) {
    if (std::optional<std::string> missing = e2e::XTerminalSession::missing_programs()) {
        GTEST_SKIP() << "needs " << *missing;
    }
    test_support::TempDir dir;
    e2e::XTerminalSession xterm({"env", "TERM=xterm", KLENTO_PATH}, dir.path(),
                                TERMINAL_ANSWERS_PATH, "");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    const std::vector<uint32_t> pixels = xterm.window_pixels();
    ASSERT_FALSE(pixels.empty()) << "no screenshot";
    const auto count = [&](uint32_t colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    constexpr uint32_t kCubeBrightGreen = 0x5FFF5F;  // index 83, VGA's 55FF55
    constexpr uint32_t kXtermBrightGreen = 0x00FF00;
    EXPECT_GT(count(kCubeBrightGreen), 100);
    EXPECT_EQ(count(kXtermBrightGreen), 0);
    xterm.press({"x"});
    EXPECT_EQ(xterm.wait_for_exit(), 0);
}

// Stopped, klento gives the terminal its modes back; continued, it turns
// them on again.
TEST(XtermEndToEnd, CtrlZGivesTheModesBackAndFgTurnsThemOnAgain) {
    if (std::optional<std::string> missing = e2e::XTerminalSession::missing_programs()) {
        GTEST_SKIP() << "needs " << *missing;
    }
    test_support::TempDir dir;
    test_support::TempDir work;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) dir.write_file(name, "x");
    const std::string stopped = (work / "stopped").string();

    e2e::XTerminalSession xterm(
        {"env", "PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i"}, dir.path(),
        TERMINAL_ANSWERS_PATH, kModesBefore);
    ASSERT_TRUE(xterm.wait_for_text("$"));
    xterm.type(std::string(KLENTO_PATH) + "\n");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"ctrl+z"});
    ASSERT_TRUE(xterm.wait_for_text("Stopped"));
    xterm.type(std::string(TERMINAL_ANSWERS_PATH) + " > " + stopped + ".part && mv " + stopped +
               ".part " + stopped + "\n");
    ASSERT_TRUE(e2e::wait_for_file(stopped));
    xterm.type("fg\n");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"s"});
    ASSERT_TRUE(xterm.wait_for_text("Select Bar at file number: 1\n"));
    xterm.press({"KP_2"});
    EXPECT_TRUE(xterm.wait_for_text("Select Bar at file number: 2\n")) << "the keypad's own keys";
    xterm.press({"Escape"});
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"x"});
    xterm.type("exit\n");
    EXPECT_EQ(xterm.wait_for_exit(), 0);

    EXPECT_EQ(work.read_file("stopped"), xterm.answers_before() + "\n");
    EXPECT_EQ(xterm.answers_after(), xterm.answers_before());
}

}  // namespace
