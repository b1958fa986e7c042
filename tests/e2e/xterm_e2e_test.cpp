// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/x_terminal_session.h"
#include "tests/support/temp_dir.h"

// The real klento in a real xterm, keys typed as a keyboard types them: with
// NumLock on, the keypad sends digits unless klento turns xterm's NumLock
// modifiers off, and Ctrl+M sends Enter's byte unless it turns
// modifyOtherKeys on.
namespace {

// The cursor's cell, seen a few times over about two seconds: long enough
// for xterm's blinking cursor to show both of its phases.
std::vector<e2e::Picture> cursor_cell_over_time(const e2e::XTerminalSession& xterm, int row,
                                                int column) {
    constexpr int kLooks = 14;
    constexpr auto kBetween = std::chrono::milliseconds(150);
    std::vector<e2e::Picture> looks;
    for (int i = 0; i < kLooks; ++i) {
        looks.push_back(xterm.picture().cell(row, column));
        std::this_thread::sleep_for(kBetween);
    }
    return looks;
}

// The pixel rows of a cell in other colours than its top left pixel, and those colours.
struct Drawn {
    int top = -1;
    int bottom = -1;
    std::set<uint32_t> colours;
    bool empty() const { return top < 0; }
};
Drawn drawn_on(const e2e::Picture& cell) {
    Drawn drawn;
    const uint32_t background = cell.at(0, 0);
    for (int y = 0; y < cell.height; ++y) {
        for (int x = 0; x < cell.width; ++x) {
            if (cell.at(x, y) == background) continue;
            if (drawn.top < 0) drawn.top = y;
            drawn.bottom = y;
            drawn.colours.insert(cell.at(x, y));
        }
    }
    return drawn;
}

// The row of the shell's last prompt ("$ ").
int prompt_row(const std::string& screen) {
    std::istringstream lines(screen);
    int row = 0;
    int prompt = -1;
    for (std::string line; std::getline(lines, line); ++row) {
        if (line.starts_with("$")) prompt = row;
    }
    return prompt;
}

// The shell's cursor after its prompt on the top row, where it was at the
// start, so that the same pixels are compared.
std::vector<e2e::Picture> shell_cursor_on_top(e2e::XTerminalSession& xterm) {
    xterm.type("clear\n");
    const auto deadline = std::chrono::steady_clock::now() + e2e::default_timeout();
    while (prompt_row(xterm.screen()) != 0 && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(prompt_row(xterm.screen()), 0);
    return cursor_cell_over_time(xterm, 0, 2);
}

// At the pattern prompt, the PC's cursor: a blinking underline in light
// grey, the colour of its cell's text.
void expect_the_pcs_cursor_at_the_pattern_prompt(const e2e::XTerminalSession& xterm) {
    constexpr int kPromptRow = 12;
    constexpr int kPromptColumn = 19;
    constexpr uint32_t kLightGrey = 0xAAAAAA;
    const std::vector<e2e::Picture> looks = cursor_cell_over_time(xterm, kPromptRow, kPromptColumn);
    std::size_t shown = 0;
    for (const e2e::Picture& cell : looks) {
        const Drawn drawn = drawn_on(cell);
        if (drawn.empty()) continue;
        ++shown;
        EXPECT_GE(drawn.top, cell.height * 3 / 4) << "an underline, not a block";
        EXPECT_EQ(drawn.colours, std::set<uint32_t>{kLightGrey});
    }
    EXPECT_GT(shown, 0U) << "the cursor is seen";
    EXPECT_LT(shown, looks.size()) << "the cursor blinks";
}

void expect_the_cursor_as(const std::vector<e2e::Picture>& looks, const e2e::Picture& before) {
    for (const e2e::Picture& cell : looks) {
        EXPECT_TRUE(cell == before) << "the shell's cursor as before";
    }
}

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
    const std::vector<uint32_t> pixels = xterm.picture().pixels;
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

// Stopped, klento gives the terminal its modes and its cursor back;
// continued, it takes them again.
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
    ASSERT_EQ(prompt_row(xterm.screen()), 0);
    const e2e::Picture cursor_before = xterm.picture().cell(0, 2);
    xterm.type(std::string(KLENTO_PATH) + "\n");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"ctrl+z"});
    ASSERT_TRUE(xterm.wait_for_text("Stopped"));
    expect_the_cursor_as(shell_cursor_on_top(xterm), cursor_before);
    xterm.type(std::string(TERMINAL_ANSWERS_PATH) + " > " + stopped + ".part && mv " + stopped +
               ".part " + stopped + "\n");
    ASSERT_TRUE(e2e::wait_for_file(stopped));
    xterm.type("fg\n");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"p"});
    ASSERT_TRUE(xterm.wait_for_text(" Enter File Name >"));
    expect_the_pcs_cursor_at_the_pattern_prompt(xterm);
    xterm.press({"Escape"});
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

// With TERM=xterm the cursor at the pattern prompt is the PC's; after X
// the shell's cursor is as it was before, steady and in its colour.
TEST(XtermEndToEnd, TheCursorIsTheBlinkingUnderlineAndTheTerminalsOwnAfterwards) {
    if (std::optional<std::string> missing = e2e::XTerminalSession::missing_programs()) {
        GTEST_SKIP() << "needs " << *missing;
    }
    test_support::TempDir dir;
    dir.write_file("A.DAT", "x");
    e2e::XTerminalSession xterm(
        {"env", "PS1=$ ", "HISTFILE=", "TERM=xterm", "bash", "--norc", "--noprofile", "-i"},
        dir.path(), TERMINAL_ANSWERS_PATH, "");
    ASSERT_TRUE(xterm.wait_for_text("$"));
    ASSERT_EQ(prompt_row(xterm.screen()), 0);
    const std::vector<e2e::Picture> before = cursor_cell_over_time(xterm, 0, 2);
    ASSERT_FALSE(drawn_on(before.front()).empty()) << "the shell's cursor";
    expect_the_cursor_as(before, before.front());

    xterm.type(std::string(KLENTO_PATH) + "\n");
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"p"});
    ASSERT_TRUE(xterm.wait_for_text(" Enter File Name >"));
    expect_the_pcs_cursor_at_the_pattern_prompt(xterm);
    xterm.press({"Escape"});
    ASSERT_TRUE(xterm.wait_for_text("Purge a file/s"));
    xterm.press({"x"});
    ASSERT_TRUE(xterm.wait_for_text("\n$"));
    expect_the_cursor_as(shell_cursor_on_top(xterm), before.front());
    xterm.type("exit\n");
    EXPECT_EQ(xterm.wait_for_exit(), 0);
}

}  // namespace
