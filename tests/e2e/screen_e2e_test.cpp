// SPDX-License-Identifier: GPL-3.0-or-later
// What the user sees before anything is destroyed, in a real terminal: no
// key answers a screen that was not shown, an 80x24 window is enough, typed
// bytes show as their glyphs, and a program's last words stay after it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

constexpr const char* kMenuLine = "Purge a file/s";

// Back at the menu: X ends klento.
void exit_at_the_menu(TmuxSession& s) {
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    s.type("x");
    EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST(ScreenEndToEnd, KeysTypedWhileTheWindowIsTooSmallAnswerNothing) {
    test_support::TempDir dir;
    dir.write_file("TARGET.TXT", "keep me");
    TmuxSession s({KLENTO_PATH}, dir.path(), {.columns = 60, .rows = 20});
    ASSERT_TRUE(s.wait_for_text("at least 80 x 24"));
    s.type("p");
    s.type("target.txt");
    s.press({"Enter"});
    s.type("y");
    // Typed before the change of size, so read (and dropped) before it is taken.
    s.resize(79, 24);
    ASSERT_TRUE(s.wait_for_text("It is 79 x 24 now."));
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    EXPECT_EQ(s.screen().find("Purge File/s"), std::string::npos) << s.screen();
    EXPECT_EQ(dir.read_file("TARGET.TXT"), "keep me");

    // The menu waits for a fresh key.
    s.type("p");
    ASSERT_TRUE(s.wait_for_text("Enter File Name >"));
    s.press({"Escape"});
    exit_at_the_menu(s);
    EXPECT_EQ(dir.read_file("TARGET.TXT"), "keep me");
}

// 80x24, the default window of most terminal emulators: the menu and the
// purge screens leave row 24 blank, so rows 0-23 are shown as they stand.
TEST(ScreenEndToEnd, EightyByTwentyFourShowsTheMenuThePromptAndTheConfirmation) {
    test_support::TempDir dir;
    dir.write_file("Meeting minutes 2026.txt", "minutes");
    TmuxSession s({KLENTO_PATH}, dir.path(), {.columns = 80, .rows = 24});
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    EXPECT_EQ(s.rows().at(1), "                          │   K L E N T O   V1.3   │");
    EXPECT_EQ(s.rows().at(21), "                        eXit  V1.30002");

    s.type("p");
    ASSERT_TRUE(s.wait_for_text("Enter File Name >"));
    EXPECT_TRUE(s.rows().at(0).starts_with(" Purge File/s ")) << s.screen();
    s.type("meetin~1.txt");
    s.press({"Enter"});
    ASSERT_TRUE(s.wait_for_text("Are you sure?"));
    EXPECT_EQ(s.rows().at(14), "1 file: Meeting minutes 2026.txt");
    EXPECT_TRUE(s.rows().at(15).starts_with(" Are you sure?  Yes or Any other Key = No"));
    EXPECT_EQ(s.cursor().row, 15);
    s.answer("n");
    exit_at_the_menu(s);
    EXPECT_EQ(dir.read_file("Meeting minutes 2026.txt"), "minutes");
}

// ■ is FEh, the screen writer's CLS: typed, it is a character like any other.
TEST(ScreenEndToEnd, ABlackSquareTypedAtThePromptShowsAsItself) {
    test_support::TempDir dir;
    TmuxSession s({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    s.type("p");
    ASSERT_TRUE(s.wait_for_text("Enter File Name >"));
    s.type("a■b");
    ASSERT_TRUE(s.wait_for_text(" Enter File Name > a■b"));
    EXPECT_TRUE(s.rows().at(0).starts_with(" Purge File/s ")) << "the purge screen stands";
    EXPECT_EQ(s.cursor().column, 22);
    s.press({"Escape"});
    exit_at_the_menu(s);
}

// The PC's text screen outlives the program: leskat's read failure stays
// readable on the terminal's normal screen, after the line the shell
// printed before it; klento's exit clears its screen and leaves nothing.
TEST(ScreenEndToEnd, TheLastScreenStaysReadableAfterTheProgramEnds) {
    test_support::TempDir dir;
    dir.write_file("TOVAL.DOC", "");
    TmuxSession leskat({LESKAT_PATH}, dir.path());
    EXPECT_EQ(leskat.wait_for_exit(), 0);
    ASSERT_TRUE(leskat.wait_for_text(TmuxSession::kAfterLine));
    const std::string shown = leskat.screen();
    const std::size_t before = shown.find(TmuxSession::kBeforeLine);
    const std::size_t message = shown.find(" Read error or zero length file \"TOVAL.DOC\"");
    ASSERT_NE(message, std::string::npos) << shown;
    EXPECT_LT(before, message);
    EXPECT_LT(message, shown.find(TmuxSession::kAfterLine));
    EXPECT_EQ(leskat.modes_after(), leskat.modes_before());
    EXPECT_FALSE(leskat.full_screen_modes_on());

    TmuxSession klento({KLENTO_PATH}, dir.path());
    exit_at_the_menu(klento);
    ASSERT_TRUE(klento.wait_for_text(TmuxSession::kAfterLine));
    const std::string after = klento.screen();
    EXPECT_EQ(after.find(kMenuLine), std::string::npos);
    EXPECT_EQ(after.find("K L E N T O"), std::string::npos);
}

// Where the terminal does not blink text (TERM says rxvt-unicode), klento
// blinks "CAUTION:" itself while it waits at the prompt: the word comes and
// goes, the rest of its row stays.
TEST(ScreenEndToEnd, KlentoBlinksTheWarningWhereTheTerminalDoesNot) {
    test_support::TempDir dir;
    TmuxSession s({KLENTO_PATH}, dir.path(), {.term = "rxvt-unicode-256color"});
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    s.type("p");
    ASSERT_TRUE(s.wait_for_text("Enter File Name >"));
    constexpr std::string_view kRest = " Purged file/s can NEVER be restored.";
    const std::string shown = "CAUTION:" + std::string(kRest);
    const std::string hidden = "        " + std::string(kRest);
    bool seen_shown = false;
    bool seen_hidden = false;
    const auto deadline = std::chrono::steady_clock::now() + default_timeout();
    while (!(seen_shown && seen_hidden) && std::chrono::steady_clock::now() < deadline) {
        const std::string row = s.rows().at(5);
        seen_shown = seen_shown || row == shown;
        seen_hidden = seen_hidden || row == hidden;
        ASSERT_TRUE(row == shown || row == hidden) << row;
    }
    EXPECT_TRUE(seen_shown && seen_hidden) << "the warning blinks";
    s.press({"Escape"});
    exit_at_the_menu(s);
}

}  // namespace
}  // namespace e2e
