// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/dirlist/browser_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/local_time.h"
#include "tests/support/screen_expect.h"

namespace browser_test {
namespace {

using BrowserPanelTest = BrowserFixture;
// The menu is frame 0, so the browser's opening screen is frame 1 and its kth key shows in frame
// kOpened + k.
constexpr std::size_t kOpened = 1;

using test_support::local_time;

void set_modification_time(const std::filesystem::path& path, time_t when) {
    // utimensat takes the access time first and the modification time second; both are set to the
    // same whole second.
    const timespec times[2] = {{when, 0}, {when, 0}};
    // A fatal assertion leaves only this helper, so the calling test is marked as failed but runs
    // on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string padded(std::string text, std::size_t length) {
    // Resizing also cuts a text that is longer than the length, so callers pass the full width of
    // the field.
    text.resize(length, ' ');
    return text;
}

// The frame without the current path, which names the test's own directory.
Frame without_path(Frame frame) {
    // Row 0 comes first in cells, so the column alone is the index. 0x0720 is a blank in attribute
    // 07. The frame is taken by value, which leaves the recorded one untouched.
    for (int column = 15; column < 80; ++column) frame.cells[column] = 0x0720;
    return frame;
}

TEST_F(BrowserPanelTest, SortedScreen) {
    dir.write_file("README", "x");
    dir.write_file("LETTER.TXT", "x");
    dir.write_file(".profile", "x");
    dir.write_file("Meeting minutes 2026.txt", "x");
    // The panel shows the time of the highlighted file, so a fixed local time keeps the golden
    // screens the same on every run.
    for (const char* name : {"README", "LETTER.TXT", ".profile", "Meeting minutes 2026.txt"}) {
        set_modification_time(dir / name, local_time(1997, 3, 15, 13, 5, 8));
    }
    type("S");
    type({kM, kEsc});
    type("X");
    run();
    const Frame& opened = frame(kOpened);
    // The start of the path is checked here because without_path blanks it before the golden
    // comparison.
    EXPECT_EQ(opened.text(0, 15, 3), "C:\\");
    expect_attributes(opened, {{0, 15, 0x0F}});
    expect_golden(KLENTO_GOLDEN_DIR, "browser_sorted.txt",
                  platform::headless::dump(without_path(opened)));
    expect_golden(KLENTO_GOLDEN_DIR, "browser_marked.txt",
                  platform::headless::dump(without_path(frame(kOpened + 1))));
}

TEST_F(BrowserPanelTest, UnsortedHeading) {
    dir.write_file("A.TXT", "x");
    type("U");
    type({kEsc});
    type("X");
    run();
    const std::string heading = " Files displayed \"As Is\" Unsorted Order ";
    EXPECT_EQ(frame(kOpened).text(4, 16, static_cast<int>(heading.size())), heading);
    // The heading is 40 characters long, so columns 16 and 55 are its first and last.
    expect_attributes(frame(kOpened), {{4, 16, 0x3F}, {4, 55, 0x3F}});
}

// The hour is shown on a twelve-hour clock, except that midnight is 00 and not 12. DOS stores
// seconds in steps of two, so 13:05:09 appears as 01:05:08P.
TEST_F(BrowserPanelTest, DateAndTimeOfTheHighlightedFile) {
    struct Case {
        time_t when;
        const char* shown;
    } kCases[] = {
        {local_time(1980, 1, 1, 0, 0, 0), "01-01-80  00:00:00A"},
        {local_time(2003, 7, 4, 9, 15, 20), "07-04-03  09:15:20A"},
        {local_time(2011, 2, 28, 12, 30, 0), "02-28-11  12:30:00P"},
        {local_time(1999, 12, 31, 23, 59, 58), "12-31-99  11:59:58P"},
        {local_time(2024, 6, 1, 13, 5, 9), "06-01-24  01:05:08P"},  // seconds are even
        {local_time(2000, 6, 15, 8, 0, 0), "06-15-00  08:00:00A"},
        // Before what a DOS date holds, the first date that it does.
        {local_time(1975, 5, 5, 5, 5, 6), "01-01-80  00:00:00A"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown);
        start_case();
        dir.write_file("DATED.TXT", "x");
        set_modification_time(dir / "DATED.TXT", c.when);
        type("S");
        type({kEsc});
        type("X");
        run();
        const Frame& f = frame(kOpened);
        EXPECT_EQ(f.text(19, 48, 19), c.shown);
        // The nineteen characters start in column 48, so the A or P at index 18 is in column 66,
        // the last cell checked below. Its colour depends on which letter it is.
        const bool afternoon = c.shown[18] == 'P';
        expect_attributes(f, {{19, 16, 0x0D},
                              {19, 48, 0x0F},
                              {19, 62, 0x0F},
                              {19, 63, 0x02},
                              {19, 65, 0x02},
                              {19, 66, static_cast<uint8_t>(afternoon ? 0x07 : 0x0F)}});
    }
}

// A file gone since the scan shows no date, not the one read before it; it
// is not opened again while the bar stays on it, so that a redraw does not
// search the directory each time.
TEST_F(BrowserPanelTest, HighlightedFileDeletedAfterTheScan) {
    dir.write_file("A.TXT", "x");
    dir.write_file("B.TXT", "x");
    set_modification_time(dir / "A.TXT", local_time(2001, 5, 6, 7, 8, 10));
    // The hook runs before the frame of the current wait is recorded. At a count of 1 the opening
    // screen is already drawn, so B.TXT vanishes after the scan but before Down reaches it. At 2
    // the blank date is already drawn, and the file returns with a new time that M must not pick
    // up.
    host.on_wait = [this](std::size_t frames_before) {
        if (frames_before == kOpened) std::filesystem::remove(dir / "B.TXT");
        if (frames_before == kOpened + 1) {
            dir.write_file("B.TXT", "back");
            set_modification_time(dir / "B.TXT", local_time(2002, 2, 2, 2, 2, 2));
        }
    };
    type("S");
    // M has no next file and stays on B.TXT, which makes it a redraw without a move. Up and Down
    // then leave the file and come back, which is what allows a new lookup.
    type({kDown, kM, kUp, kDown, kEsc});
    type("X");
    run();
    EXPECT_EQ(frame(kOpened).text(19, 48, 19), "05-06-01  07:08:10A");
    const Frame& gone = frame(kOpened + 1);
    EXPECT_EQ(bar_row(gone), 1);
    // One column more than the date and time fill, so nothing may remain just behind them either.
    EXPECT_EQ(gone.text(19, 48, 20), std::string(20, ' '));
    expect_attributes(gone, {{19, 48, 0x0F}, {19, 66, 0x0F}});
    // M on it redraws with the bar still there (the last file): not tried again.
    EXPECT_EQ(bar_row(frame(kOpened + 2)), 1);
    EXPECT_EQ(frame(kOpened + 2).text(19, 48, 19), std::string(19, ' '));
    // Moving to A.TXT looks its date up again, so the blank belonged to B.TXT alone.
    EXPECT_EQ(frame(kOpened + 3).text(19, 48, 19), "05-06-01  07:08:10A");
    // Back on it, it is opened again.
    EXPECT_EQ(frame(kOpened + 4).text(19, 48, 19), "02-02-02  02:02:02A");
}

TEST_F(BrowserPanelTest, LongNamesAppearOnTheNameRow) {
    // The list shows the short DOS name, the name row the host's own. The row has 64 columns and
    // the label takes 6, which leaves 58: the 74-character name is cut to 55 characters and three
    // dots.
    struct Case {
        std::string host_name;
        std::string listed;
        std::string shown;
    } kCases[] = {
        {"Meeting minutes 2026.txt", "MEETIN~1 TXT", "Meeting minutes 2026.txt"},
        {"readme.txt", "README   TXT", "readme.txt"},
        // Through code page 437: e acute is 82h; a character it lacks, and a
        // byte that is not UTF-8, as "?".
        {"caf\xc3\xa9 \xe2\x82\xac \xff.txt", "CAF___~1 TXT", "caf\x82 ? ?.txt"},
        {std::string(70, 'n') + ".txt", "NNNNNN~1 TXT", std::string(55, 'n') + "..."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.listed);
        start_case();
        dir.write_file(c.host_name, "x");
        type("S");
        type({kEsc});
        type("X");
        run();
        const Frame& f = frame(kOpened);
        EXPECT_EQ(list_name(f, 0), c.listed);
        // Comparing all 64 columns also proves that the rest of the row is blank.
        EXPECT_EQ(f.text(21, 16), padded("Name: " + c.shown, 64));
        expect_attributes(f, {{21, 16, 0x07}, {21, 21, 0x07}, {21, 22, 0x0F}});
    }
}

TEST_F(BrowserPanelTest, TheNameRowIsBlankedForAShorterName) {
    dir.write_file("a very long name for a file.txt", "x");
    dir.write_file("B.TXT", "x");
    type("S");
    // The long name sorts first as AVERYL~1, so Down goes from the longer name to the shorter one.
    type({kDown, kEsc});
    type("X");
    run();
    EXPECT_EQ(list_name(frame(kOpened), 0), "AVERYL~1 TXT");
    EXPECT_EQ(frame(kOpened + 1).text(21, 16), padded("Name: B.TXT", 64));
}

TEST_F(BrowserPanelTest, AMarkedCountThatGetsShorterLeavesNoDigit) {
    make_numbered_files(1001);
    type("S");
    // Each M also steps down, so 1,000 of them mark files 1 to 1000 and leave the bar on file
    // 1001, unmarked. Up returns to file 1000 and U takes its mark away, which brings the count
    // from 1,000 to 999.
    type_repeated(kM, 1000);
    type({kUp, kU, kEsc});
    type("X");
    run();
    // This is the frame after Up, which leaves the count alone, so it still shows the full
    // thousand.
    const Frame& thousand = frame(frames().size() - 3);
    EXPECT_EQ(thousand.text(14, 16, 30), padded("\"Marked\" files: 1,000", 30));
    const Frame& fewer = frame(frames().size() - 2);
    EXPECT_EQ(fewer.text(14, 16, 30), padded("\"Marked\" files: 999", 30));
}

TEST_F(BrowserPanelTest, AFullListSaysSoAndStaysInsideTheBuffer) {
    // One file more than the list can hold.
    make_numbered_files(4369);
    type("S");
    type({kEnd, kEsc});
    type("X");
    run();
    const Frame& f = frame(kOpened);
    EXPECT_EQ(panel_value(f, 16, "Total files in current directory: "), "4,368");
    const std::string notice = "4,368 of 4,369 files listed: the first in directory order";
    EXPECT_EQ(f.text(18, 16, 64), padded(notice, 64));
    // The notice starts in column 16, so its last character is in column 15 plus its length.
    expect_attributes(f, {{18, 16, 0x0C}, {18, 15 + static_cast<int>(notice.size()), 0x0C}});
    // Which files are left out depends on the host's directory order.
    const Frame& end = frame(kOpened + 1);
    EXPECT_EQ(bar_row(end), 23);
    // End must stop at the last file listed and not at the number found in the directory.
    EXPECT_EQ(bar_file_number(end), 4368);
}

TEST_F(BrowserPanelTest, ExactlyTheCapacityFitsWithoutTheNotice) {
    make_numbered_files(4368);
    type("S");
    type({kEsc});
    type("X");
    run();
    EXPECT_EQ(panel_value(frame(kOpened), 16, "Total files in current directory: "), "4,368");
    // The notice would begin in column 16 of this row, so blanks there show that a list filled to
    // the last place does not count as cut off.
    EXPECT_EQ(frame(kOpened).text(18, 16, 37), std::string(37, ' '));
}

// On a terminal without colours the machine is a monochrome adapter: the
// list must land in its text memory.
TEST_F(BrowserPanelTest, MonochromeAdapterShowsTheList) {
    dir.write_file("MONO.TXT", "x");
    type("S");
    type({kEsc});
    type("X");
    run(platform::Adapter::Mda);
    EXPECT_EQ(list_name(frame(kOpened), 0), "MONO     TXT");
    // The bar is found by attribute 0x70, which must therefore hold on this adapter as well.
    EXPECT_EQ(bar_row(frame(kOpened)), 0);
}

TEST_F(BrowserPanelTest, NoFilesScreen) {
    // A subdirectory alone does not count as a file, so the directory is treated as having none.
    dir.make_dir("SUB");
    type("S");
    // This key only answers the prompt; the X after it is read by the menu.
    type({kEsc});
    type("X");
    run();
    const Frame& f = frame(kOpened);
    EXPECT_EQ(f.text(12, 15, 49), "<<<< There are NO files in current directory >>>>");
    expect_attributes(f, {{12, 15, 0x0C}, {12, 63, 0x0C}});
    EXPECT_EQ(f.text(14, 33, 14), " PRESS ANY KEY");
    EXPECT_EQ(host.bells(), 1);
    // Back at the menu after the key.
    EXPECT_EQ(frame(kOpened + 1).text(1, 25, 28), frames().front().text(1, 25, 28));
}

}  // namespace
}  // namespace browser_test
