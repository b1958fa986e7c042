// SPDX-License-Identifier: GPL-3.0-or-later
// klento's menu and small commands in a real terminal: colours read back
// from tmux, keys typed as a user types them, the terminal given back at X.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

constexpr const char* kMenuLine = "Purge a file/s";

class KlentoEndToEnd : public ::testing::Test {
  protected:
    TmuxSession& start(TmuxOptions options = {}) {
        m_dir.write_file("NOTES.TXT", "notes");
        m_session.emplace(std::vector<std::string>{KLENTO_PATH}, m_dir.path(), std::move(options));
        EXPECT_TRUE(m_session->wait_for_text(kMenuLine));
        return *m_session;
    }

    void exit_and_expect_terminal_restored() {
        m_session->type("x");
        EXPECT_EQ(m_session->wait_for_exit(), 0);
        ASSERT_TRUE(m_session->wait_for_text(TmuxSession::kAfterLine));
        EXPECT_EQ(m_session->screen().find(kMenuLine), std::string::npos);
        EXPECT_EQ(m_session->modes_after(), m_session->modes_before());
        EXPECT_TRUE(m_session->cursor().visible);
    }

    test_support::TempDir m_dir;
    std::optional<TmuxSession> m_session;
};

TEST_F(KlentoEndToEnd, MenuInExactColours) {
    TmuxSession& s = start();
    std::vector<std::string> rows = s.rows();
    ASSERT_GE(rows.size(), 22u);
    EXPECT_EQ(rows[0], "                          ┌────────────────────────┐");
    EXPECT_EQ(rows[1], "                          │   K L E N T O   V1.3   │");
    EXPECT_EQ(rows[7], "           <<<<< Overwrites file/s with \"0\"s then Deletes file/s >>>>>");
    EXPECT_NE(rows[10].find("<<< Current Path C:\\"), std::string::npos) << rows[10];
    EXPECT_EQ(rows[21], "                        eXit  V1.30002");

    struct Expected {
        int row, column;
        const char* text;
        int foreground, background;
    };
    const Expected kCells[] = {
        {0, 26, "┌", 227, 19},  {1, 30, "K", 227, 19},  {7, 11, "<", 207, 16},
        {7, 41, "0", 231, 16},  {13, 24, "O", 231, 16}, {13, 25, "v", 83, 16},
        {19, 25, "i", 203, 16}, {21, 30, "V", 240, 16},
    };
    for (const Expected& e : kCells) {
        Cell cell = s.cell(e.row, e.column);
        EXPECT_EQ(cell.text, e.text) << e.row << "," << e.column;
        EXPECT_EQ(cell.foreground, e.foreground) << e.row << "," << e.column;
        EXPECT_EQ(cell.background, e.background) << e.row << "," << e.column;
    }
    EXPECT_FALSE(s.cursor().visible);
    exit_and_expect_terminal_restored();
}

TEST_F(KlentoEndToEnd, OverwriteCharacterWithKeypadAndAltKeysIgnored) {
    TmuxSession& s = start();
    // Neither an Alt combination nor a keypad key is a menu letter: had M-o
    // opened the O prompt, the V typed next would land in its line.
    s.press({"M-o", "KP8", "Escape", "F1"});
    s.type("v");
    ASSERT_TRUE(s.wait_for_text("A certain Dos procedure used by"));
    s.press({"KP2"});
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    s.type("o");
    ASSERT_TRUE(s.wait_for_text("Type the overwrite character you want and press Enter >"));
    EXPECT_TRUE(s.cursor().visible);
    s.press({"KP5"});
    s.type("#");
    s.press({"Enter"});
    ASSERT_TRUE(s.wait_for_text("with \"#\"s then"));
    s.type("o");
    ASSERT_TRUE(s.wait_for_text("Currently \"#\""));
    s.press({"Escape"});
    ASSERT_TRUE(s.wait_for_text("with \"#\"s then"));
    exit_and_expect_terminal_restored();
}

TEST_F(KlentoEndToEnd, ImportantMessageAndBack) {
    TmuxSession& s = start();
    s.type("V");
    ASSERT_TRUE(s.wait_for_text("A certain Dos procedure used by"));
    EXPECT_TRUE(s.wait_for_text("Press any key"));
    Cell text = s.cell(0, 1);
    EXPECT_EQ(text.foreground, 227);
    EXPECT_EQ(text.background, 19);
    s.press({"Down"});
    ASSERT_TRUE(s.wait_for_text(kMenuLine));
    exit_and_expect_terminal_restored();
}

// A TERM that names its terminal's kind in general gets the colours that
// the terminal says it shows (tmux, by its version's answer: 256), however
// few the entry has; NO_COLOR still means none.
TEST_F(KlentoEndToEnd, TheColoursThatTheTerminalSaysItShows) {
    struct Case {
        const char* term;
        std::vector<std::string> environment;
        int foreground, background;
    };
    const Case cases[] = {
        {"xterm", {}, 227, 19},
        {"screen", {}, 227, 19},
        {"xterm", {"NO_COLOR=1"}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.environment.empty() ? "" : ", NO_COLOR"));
        TmuxSession& s = start({.term = c.term, .environment = c.environment});
        Cell title = s.cell(1, 30);
        EXPECT_EQ(title.text, "K");
        EXPECT_EQ(title.foreground, c.foreground);
        EXPECT_EQ(title.background, c.background);
        exit_and_expect_terminal_restored();
        m_session.reset();
    }
}

// A TERM that names its depth (set so on purpose) shows the nearest of its
// colours: blue stays blue, yellow is bright brown (bold with 8 colours).
TEST_F(KlentoEndToEnd, FewerColours) {
    for (const char* term : {"xterm-16color", "xterm-new"}) {
        SCOPED_TRACE(term);
        TmuxSession& s = start({.term = term});
        Cell title = s.cell(1, 30);
        EXPECT_EQ(title.text, "K");
        EXPECT_EQ(title.background, 4);
        EXPECT_TRUE(title.foreground == 11 || (title.foreground == 3 && title.bold))
            << title.foreground;
        EXPECT_EQ(s.cell(0, 26).text, "┌");
        exit_and_expect_terminal_restored();
        m_session.reset();
    }
}

TEST(KlentoWithoutTerminal, RefusesInOneLine) {
    ProgramOutput output = run_without_terminal({KLENTO_PATH});
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.out, "");
    ASSERT_FALSE(output.err.empty());
    EXPECT_EQ(output.err.find('\n'), output.err.size() - 1) << output.err;
}

}  // namespace
}  // namespace e2e
