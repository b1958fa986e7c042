// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_checksum.h"

// The real klento in a real terminal: files Marked in the browser are
// purged from the disk, and long names are shown as the program sees them.
namespace {

// Runs klento in a tmux session over a temporary directory and reads its screen back as rows of
// text and cells with colours. Files are written before the session starts, so the browser lists
// them from the outset. Keys are paced by waiting for text that the previous key should bring up,
// since the program draws in its own time. The tests cover a purge checked by checksums of the
// directory, marking by an escape sequence, and the names shown for long file names; they leave
// through x and expect status 0.
TEST(BrowserEndToEnd, TwoMarkedFilesArePurgedAndNothingElse) {
    test_support::TempDir dir;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT", "F.DAT"}) {
        // A.DAT holds 5000 times "A", B.DAT 5000 times "B" and so on, so no two files share their
        // contents and damage to a file that was not marked changes its checksum.
        dir.write_file(name, std::string(5000, name[0]));
    }
    const test_support::TreeChecksum before = test_support::tree_checksum(dir.path());

    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("s");
    ASSERT_TRUE(session.wait_for_text("Select Bar at file number: 1\n"));
    session.press({"Down"});
    ASSERT_TRUE(session.wait_for_text("Select Bar at file number: 2\n"));
    session.type("m");
    ASSERT_TRUE(session.wait_for_text("\"Marked\" files: 1\n"));
    session.press({"KP2"});
    // Marking moves the bar down by itself: m on file 2 goes on to 3, and this one keypad step
    // makes it 4.
    ASSERT_TRUE(session.wait_for_text("Select Bar at file number: 4\n"));
    session.type("M");
    ASSERT_TRUE(session.wait_for_text("\"Marked\" files: 2\n"));
    // Rows count from 0, so rows 1 and 3 are files 2 and 4, B.DAT and D.DAT. Column 12 is the
    // first after the listed name, which fills columns 0 to 11.
    EXPECT_EQ(session.cell(1, 12).text, "◄");
    EXPECT_EQ(session.cell(3, 12).text, "◄");
    EXPECT_EQ(session.cell(2, 12).text, " ");
    session.press({"Escape"});
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("\"Marked\" filename/s detected in current directory"));
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.answer("y");
    ASSERT_TRUE(session.wait_for_text("Purge a file/s")) << "the menu is back";
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);

    test_support::TreeChecksum expected = before;
    expected.erase("B.DAT");
    expected.erase("D.DAT");
    EXPECT_EQ(test_support::tree_checksum(dir.path()), expected);
}

// Where the terminal tells Ctrl+M from Enter, it marks. tmux 3.3 names the
// two one key, so what it passes on for Ctrl+M from such a terminal is typed
// as it arrives.
TEST(BrowserEndToEnd, CtrlMMarksWhereTmuxPassesKeysOnByTheirCharacter) {
    test_support::TempDir dir;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) dir.write_file(name, "x");
    e2e::TmuxSession session({KLENTO_PATH}, dir.path(), {.extended_keys = true});
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("s");
    ASSERT_TRUE(session.wait_for_text("Select Bar at file number: 1\n"));
    // In xterm's form for modified keys, 5 is 1 plus 4 for Ctrl and 109 is the character code of
    // "m"; Enter would have 13 there.
    session.type("\x1B[27;5;109~");
    ASSERT_TRUE(session.wait_for_text("\"Marked\" files: 1\n"));
    EXPECT_TRUE(session.wait_for_text("Select Bar at file number: 2\n"));
    EXPECT_EQ(session.cell(0, 12).text, "◄");
    session.press({"C-Enter"});
    ASSERT_TRUE(session.wait_for_text("Purge a file/s")) << "Ctrl+Enter is Enter's scan code";
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST(BrowserEndToEnd, UnsortedListShowsAliasesAndTheNameUnderTheBar) {
    test_support::TempDir dir;
    const std::map<std::string, std::string> host_by_listed = {
        {"MEETIN~1 TXT", "Meeting minutes 2026.txt"},
        {"QUARTE~1 PDF", "Quarterly report.pdf"},
        {"NOTES    MD", "notes.md"},
    };
    for (const auto& [listed, host] : host_by_listed) dir.write_file(host, "x");

    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("u");
    ASSERT_TRUE(session.wait_for_text("\"As Is\" Unsorted Order"));
    ASSERT_TRUE(session.wait_for_text("Name: "));
    // The order of an unsorted list is not known beforehand, so each row's alias is looked up
    // instead of being compared with a fixed sequence.
    for (int move = 0; move < 3; ++move) {
        const std::string number = "file number: " + std::to_string(move + 1) + "\n";
        ASSERT_TRUE(session.wait_for_text(number));
        const std::vector<std::string> rows = session.rows();
        std::string listed = rows.at(move).substr(0, 12);
        // "NOTES    MD" is 11 characters in a field of 12, so the padding must go before the
        // lookup. A blank row becomes an empty string, which the map lacks, and the next assertion
        // stops the test before at() could throw.
        listed.erase(listed.find_last_not_of(' ') + 1);
        ASSERT_EQ(host_by_listed.count(listed), 1u) << listed;
        EXPECT_EQ(rows.at(21).substr(16), "Name: " + host_by_listed.at(listed));
        EXPECT_EQ(session.cell(move, 0).background, 248) << "the bar is on row " << move;
        session.press({"Down"});
    }
    session.press({"Escape"});
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

}  // namespace
