// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

std::string first_row(const std::string& screen) {
    return screen.substr(0, screen.find('\n'));
}

// leskat draws into the colour text screen whatever the terminal can show:
// on a terminal without colours the text area still stands there, in the
// terminal's own styles.
TEST(LeskatOnATerminal, ShowsTheTextWithoutColours) {
    test_support::TempDir directory;
    directory.write_file("TOVAL.DOC", "The first line\r\nThe second line\r\n");
    e2e::TmuxSession session({LESKAT_PATH}, directory.path(), {.term = "vt100"});

    ASSERT_TRUE(session.wait_for_text("Current file, \"TOVAL.DOC\""));
    EXPECT_TRUE(session.wait_for_text("The first line\u00AB"));
    EXPECT_TRUE(session.wait_for_text("The second line\u00AB"));
    session.press({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// The keypad's 3, 8, 9 and 2 scroll as PgDn, Up, PgUp and Down.
TEST(LeskatOnATerminal, KeypadScrollsLikeTheCursorKeys) {
    test_support::TempDir directory;
    std::string text;
    for (int i = 10; i < 60; ++i) text += "LINE " + std::to_string(i) + "\r\n";
    directory.write_file("TOVAL.DOC", text);
    e2e::TmuxSession session({LESKAT_PATH}, directory.path());
    ASSERT_TRUE(session.wait_for_text("Current file, \"TOVAL.DOC\""));

    struct Step {
        const char* key;
        const char* top;
    };
    for (Step step : {Step{"KP3", "LINE 32\u00AB"}, Step{"KP8", "LINE 31\u00AB"},
                      Step{"KP9", "LINE 10\u00AB"}, Step{"KP2", "LINE 11\u00AB"}}) {
        session.press({step.key});
        EXPECT_TRUE(session.wait_until(
            [&](const std::string& screen) { return first_row(screen) == step.top; }, step.key));
    }
    session.press({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
}

}  // namespace
