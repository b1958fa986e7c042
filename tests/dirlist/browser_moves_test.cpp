// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include "tests/dirlist/browser_fixture.h"
#include "tests/support/screen_expect.h"

namespace browser_test {
namespace {

using BrowserMovesTest = BrowserFixture;

// Frame 0 is the menu, frame 1 the browser as it opens, frame 1 + k the
// browser after the kth key that it reads.
constexpr std::size_t kOpened = 1;

// With one file every movement key has nowhere to go, so the same expectations hold in each
// browser frame, whichever key came before it.
TEST_F(BrowserMovesTest, SingleFileTheBarNeverMovesAndTheRestIsBlueBlanks) {
    dir.write_file("ONLY.TXT", "x");
    type("S");
    type({kDown, kUp, kPgDn, kPgUp, kEnd, kHome, kM, kEsc});
    type("X");
    run();
    // The last frame is the menu again after Esc, so the loop stops short of it.
    for (std::size_t i = kOpened; i < frames().size() - 1; ++i) {
        const Frame& f = frame(i);
        EXPECT_EQ(list_name(f, 0), "ONLY     TXT") << "frame " << i;
        EXPECT_EQ(bar_row(f), 0) << "frame " << i;
        EXPECT_EQ(bar_file_number(f), 1) << "frame " << i;
        for (int row = 1; row < 24; ++row) {
            EXPECT_EQ(f.text(row, 0, 13), std::string(13, ' ')) << "row " << row;
            // Column 12, the mark column, belongs to the list area too, hence thirteen columns and
            // not just the twelve of the name.
            for (int column = 0; column <= 12; ++column) {
                ASSERT_EQ(f.attribute(row, column), 0x1B) << row << "," << column;
            }
        }
    }
    // M on the only file marks it, and the bar stays.
    EXPECT_EQ(frame(kOpened + 7).character(0, 12), 0x11);
}

// The bar walks down the 24 visible rows first, and only a Down in row 23 with a further file
// moves the list. With 25 files, 23 Downs put the bar on file 24 in row 23 with file 1 still on
// top; the 24th shows file 25 there and file 2 in row 0.
TEST_F(BrowserMovesTest, TheListScrollsOnlyFromRow23) {
    struct Case {
        int files;
        int downs;
        int bar_file;
        int bar_row;
        int first_shown;
    } kCases[] = {
        {24, 23, 24, 23, 1},  // the list area exactly full
        {24, 30, 24, 23, 1},  // Down at the last file is refused
        {25, 23, 24, 23, 1},
        {25, 24, 25, 23, 2},  // scrolled by one row; the bar stays in row 23
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.files << " files, " << c.downs << " downs");
        start_case();
        make_numbered_files(c.files);
        type("S");
        type_repeated(kDown, c.downs);
        type({kEsc});
        type("X");
        run();
        // Esc adds one more menu frame, so the browser's final state is the last frame but one,
        // however many keys the case typed.
        const Frame& last = frame(frames().size() - 2);
        EXPECT_EQ(bar_row(last), c.bar_row);
        EXPECT_EQ(bar_file_number(last), c.bar_file);
        EXPECT_EQ(list_name(last, 0), numbered_field(c.first_shown));
        EXPECT_EQ(list_name(last, c.bar_row), numbered_field(c.bar_file));
    }
}

// A page moves the bar by 23 files, but the list scrolls only as far as it must to keep the bar
// visible. From file 1 the first PgDn reaches file 24, which is already on screen in row 23. The
// second reaches 47, so row 0 becomes 47 - 23 = 24. PgUp then returns to file 24, which is now the
// top row, so the list stays where it is.
TEST_F(BrowserMovesTest, PagesMoveTwentyThreeFilesAtATime) {
    make_numbered_files(100);
    type("S");
    type({kPgDn, kPgDn, kPgUp, kEsc});
    type("X");
    run();
    struct Expected {
        int bar_file;
        int bar_row;
        int file_in_row_0;
    } kSteps[] = {{24, 23, 1}, {47, 23, 24}, {24, 0, 24}};
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        // Step 0 is the frame after the first key, one past the opening screen.
        const Frame& f = frame(kOpened + 1 + i);
        EXPECT_EQ(bar_file_number(f), kSteps[i].bar_file) << "step " << i;
        EXPECT_EQ(bar_row(f), kSteps[i].bar_row) << "step " << i;
        EXPECT_EQ(list_name(f, 0), numbered_field(kSteps[i].file_in_row_0)) << "step " << i;
    }
}

TEST_F(BrowserMovesTest, EndAndHomeOnShortAndLongLists) {
    struct Case {
        int files;
        // The smaller of the file count and 24, less one: 10 files end in row 9, while 24 or more
        // end in row 23.
        int end_row;
    } kCases[] = {{10, 9}, {24, 23}, {100, 23}, {1001, 23}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.files << " files");
        start_case();
        make_numbered_files(c.files);
        type("S");
        type({kEnd, kHome, kEsc});
        type("X");
        run();
        // End is the first key and Home the second, so their frames directly follow the opening
        // one.
        const Frame& at_end = frame(kOpened + 1);
        EXPECT_EQ(bar_row(at_end), c.end_row);
        EXPECT_EQ(list_name(at_end, c.end_row), numbered_field(c.files));
        EXPECT_EQ(bar_file_number(at_end), c.files);
        const Frame& at_home = frame(kOpened + 2);
        EXPECT_EQ(bar_row(at_home), 0);
        EXPECT_EQ(list_name(at_home, 0), numbered_field(1));
        // A number that got shorter leaves nothing of the longer one behind.
        EXPECT_EQ(at_home.text(15, 16, 40), "Select Bar at file number: 1" + std::string(12, ' '));
    }
}

// Up from the last file leaves the end behind it: End then goes back to
// the last file, however the bar got there.
TEST_F(BrowserMovesTest, EndAfterUpFromTheLastFileGoesBackToIt) {
    // The cases reach the last file by End, by a refused Down and by M, since each could leave
    // different state behind. With 3 files, Down goes to 2 and 3, the third Down is refused, Up
    // gives 2 and End must give 3 again.
    struct Case {
        const char* label;
        int files;
        std::vector<Keystroke> keys;
        int bar_file_after_up;
        int bar_file;
        int bar_row;
    } const kCases[] = {
        {"End, Up, End on a short list", 10, {kEnd, kUp, kEnd}, 9, 10, 9},
        {"End, Up, End on a long list", 100, {kEnd, kUp, kEnd}, 99, 100, 23},
        {"End, Up twice, End", 100, {kEnd, kUp, kUp, kEnd}, 98, 100, 23},
        {"Down refused at the last file, Up, End", 3, {kDown, kDown, kDown, kUp, kEnd}, 2, 3, 2},
        {"M on the last file, Up, End", 3, {kEnd, kM, kUp, kEnd}, 2, 3, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        start_case();
        make_numbered_files(c.files);
        type("S");
        // The keys are in a vector, which the initializer_list overload cannot take whole, so they
        // are queued one by one.
        for (Keystroke key : c.keys) type({key});
        type({kEsc});
        type("X");
        run();
        // Every case has End as its last key before Esc, so the frame before the final browser
        // frame shows the bar after the last Up.
        const Frame& up = frame(frames().size() - 3);
        EXPECT_EQ(bar_file_number(up), c.bar_file_after_up) << "after the last Up";
        const Frame& last = frame(frames().size() - 2);
        EXPECT_EQ(bar_file_number(last), c.bar_file);
        EXPECT_EQ(bar_row(last), c.bar_row);
        EXPECT_EQ(list_name(last, c.bar_row), numbered_field(c.bar_file));
    }
}

TEST_F(BrowserMovesTest, MarkAndUnmarkMoveDown) {
    make_numbered_files(3);
    dir.write_file(".zz", "x");  // hidden, listed as ZZ~1
    type("S");
    // The bar's row after each key is 1, 0, 1, 2, 1, 2. The first M marks row 0, the second finds
    // it already marked, U meets the unmarked row 1, and the last M marks row 1. That leaves two
    // marks and the bar in row 2.
    type({kM, kUp, kM, kU, kUp, kM, kEsc});
    type("X");
    run();
    const Frame& marked_once = frame(kOpened + 1);
    EXPECT_EQ(marked_once.character(0, 12), 0x11);
    EXPECT_EQ(panel_value(marked_once, 14, "\"Marked\" files: "), "1");
    // M on the file already Marked: still one, and the bar went down.
    const Frame& marked_again = frame(kOpened + 3);
    // The count must follow the marked files and not the number of times M was pressed.
    EXPECT_EQ(panel_value(marked_again, 14, "\"Marked\" files: "), "1");
    EXPECT_EQ(bar_row(marked_again), 1);
    // U on a file that is not Marked: only the bar moved.
    const Frame& unmarked = frame(kOpened + 4);
    // The bar has left row 1, so its mark column can be checked for a blank.
    EXPECT_EQ(unmarked.character(1, 12), ' ');
    EXPECT_EQ(bar_row(unmarked), 2);
    EXPECT_EQ(panel_value(unmarked, 14, "\"Marked\" files: "), "1");

    const Frame& f = frame(kOpened + 6);
    EXPECT_EQ(panel_value(f, 14, "\"Marked\" files: "), "2");
    // The field has a fixed width of twelve, so a name without an extension is filled up with
    // blanks.
    EXPECT_EQ(list_name(f, 3), "ZZ~1        ");
    EXPECT_EQ(f.character(0, 12), 0x11);
    EXPECT_EQ(f.character(1, 12), 0x11);
    EXPECT_EQ(f.character(2, 12), ' ');
    EXPECT_EQ(f.character(3, 13), 'H');
    EXPECT_EQ(f.character(0, 13), ' ');
    // The bar covers the mark column as well, so column 12 has the bar's 0x70 in row 2 and the
    // list colour in the rows above it. Column 13, which holds the H of a hidden file, keeps its
    // own colour with or without the letter.
    expect_attributes(f,
                      {{0, 12, 0x1B}, {1, 12, 0x1B}, {2, 12, 0x70}, {0, 13, 0x09}, {3, 13, 0x09}});
    EXPECT_EQ(panel_value(f, 17, "Hidden files in current directory: "), "1");
}

TEST_F(BrowserMovesTest, MOnTheLastFileMarksItAndTheBarStays) {
    make_numbered_files(3);
    type("S");
    type({kEnd, kM, kEsc});
    type("X");
    run();
    // M is the second key. The bar has no next file to go to, so it remains in row 2, but the mark
    // and the count must still change.
    const Frame& f = frame(kOpened + 2);
    EXPECT_EQ(bar_row(f), 2);
    EXPECT_EQ(f.character(2, 12), 0x11);
    EXPECT_EQ(panel_value(f, 14, "\"Marked\" files: "), "1");
}

// Only the scan code counts: every way of typing M marks, the keypad moves
// with NumLock on (a digit) or off.
TEST_F(BrowserMovesTest, KeysActByScanCode) {
    // Each key is pressed with the bar on file 11 of 50. M and U step on to 12, PgDn gives 11 + 23
    // = 34, and PgUp stops at 1 because 23 files back would pass the start. Ctrl+M carries the
    // same character as Enter and Alt+M carries none, so only the scan code can tell them to be M.
    struct Case {
        const char* name;
        Keystroke key;
        int bar_file;
        bool marks;
    } kCases[] = {
        {"m", {'m', scan::kM}, 12, true},
        {"Shift+M", {'M', scan::kM}, 12, true},
        {"Ctrl+M", {0x0D, scan::kM}, 12, true},
        {"Alt+M", {0x00, scan::kM}, 12, true},
        {"u", {'u', scan::kU}, 12, false},
        {"keypad 8", {'8', scan::kUp}, 10, false},
        {"keypad 2", {'2', scan::kDown}, 12, false},
        {"keypad 9", {'9', scan::kPgUp}, 1, false},
        {"keypad 3", {'3', scan::kPgDn}, 34, false},
        {"keypad 7", {'7', scan::kHome}, 1, false},
        {"keypad 1", {'1', scan::kEnd}, 50, false},
        {"Up without NumLock", scan::extended(scan::kUp), 10, false},
        {"End without NumLock", scan::extended(scan::kEnd), 50, false},
        {"Left does nothing", scan::extended(scan::kLeft), 11, false},
    };
    make_numbered_files(50);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The keys leave the files as they are, so one set of 50 serves the whole table and only
        // the host and the probes are renewed.
        host = BrowserHost{};
        probes.clear();
        type("S");
        type_repeated(kDown, 10);
        type({c.key, kEsc});
        type("X");
        run();
        const Frame& f = frame(frames().size() - 2);
        EXPECT_EQ(bar_file_number(f), c.bar_file);
        // The count is checked for the moving keys too, so a key wrongly taken for M would show up
        // here.
        EXPECT_EQ(panel_value(f, 14, "\"Marked\" files: "), c.marks ? "1" : "0");
    }
}

}  // namespace
}  // namespace browser_test
