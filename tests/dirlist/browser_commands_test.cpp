// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/dirlist/browser_fixture.h"
#include "tests/support/screen_expect.h"
#include "tests/support/tree_checksum.h"

namespace browser_test {
namespace {

// Runs the whole program on scripted keys over a real directory and checks the directory browser
// behind the S and U commands, along with the P command that purges what was marked there. Keys
// are queued with type and played by run, which must come before any look at the results. Each key
// the program waits for leaves one frame, so a frame's number follows from the keys typed before
// it. Q adds a snapshot of the program state to probes. The helpers below turn frames and the
// directory into name lists that can be compared.
class BrowserCommandsTest : public BrowserFixture {
  protected:
    // The list rows of a frame, trailing blanks dropped, up to the first blank row.
    static std::vector<std::string> listed(const Frame& frame) {
        std::vector<std::string> names;
        for (int row = 0; row < 24; ++row) {
            std::string name = list_name(frame, row);
            // On an all-blank row the search returns npos, and npos + 1 wraps to 0, so the whole
            // name is erased and the loop ends.
            name.erase(name.find_last_not_of(' ') + 1);
            if (name.empty()) break;
            names.push_back(name);
        }
        return names;
    }
    // The names as the list shows them, in the order of the DOS directory search.
    std::vector<std::string> directory_order() const {
        platform::DosFiles files(dir.path().string());
        // The search keeps its result and its place in this buffer, so find_next has to get the
        // same one that find_first filled.
        std::array<uint8_t, 128> dta{};
        std::vector<std::string> names;
        // Attribute 06h adds hidden and system files to the ordinary ones.
        for (auto status = files.find_first("*.*", 0x06, dta); status.ok();
             status = files.find_next(dta)) {
            std::string name(reinterpret_cast<const char*>(dta.data() + platform::dta::kName));
            const std::size_t dot = name.find('.');
            if (dot != std::string::npos) {
                // Drops the dot and starts the extension in column 9, as the list shows it:
                // "AB.CD" becomes "AB", seven blanks and "CD". An 8.3 name has its dot at index 8
                // at most, so at least one blank remains. A name without a dot stays as it is.
                name = name.substr(0, dot) + std::string(9 - dot, ' ') + name.substr(dot + 1);
            }
            names.push_back(name);
        }
        return names;
    }
    // Works on its own copy, so the caller's list keeps its order for further comparisons.
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::ranges::sort(names);
        return names;
    }
    // The browser frames: those that show the panel's legend.
    std::vector<Frame> browser_frames() const {
        std::vector<Frame> out;
        for (const Frame& f : frames()) {
            if (f.text(12, 16, 9) == "Esc Exits") out.push_back(f);
        }
        return out;
    }
    // Ten files whose directory order is not their alphabetical order.
    void make_mixed_files() {
        for (const char* name : {"KIWI", "APPLE", "MANGO", "FIG", "PEAR", "DATE", "LIME", "BANANA",
                                 "CHERRY", "GRAPE"}) {
            // Each file holds ten copies of its own first letter, so no two files of different
            // initials have the same content.
            dir.write_file(std::string(name) + ".DAT", std::string(10, name[0]));
        }
    }
};

TEST_F(BrowserCommandsTest, SortedOrderIsByteOrderOfThePaddedNameField) {
    for (const char* name : {"B.TXT", "A_.TXT", "AB.TXT", "A1.TXT", "A.TXT", "FILE1.A", "FILE.Z"}) {
        dir.write_file(name, "x");
    }
    type("S");
    type({kEsc});
    type("X");
    run();
    // Frame 0 is the wait for the command letter, frame 1 the freshly opened browser. By byte
    // value a blank (20h) comes before '1' (31h), 'B' (42h) and '_' (5Fh), which puts A_ behind AB
    // and FILE behind neither of its digits.
    EXPECT_EQ(listed(frame(1)), (std::vector<std::string>{
                                    "A        TXT", "A1       TXT", "AB       TXT", "A_       TXT",
                                    "B        TXT", "FILE     Z", "FILE1    A"}));
}

TEST_F(BrowserCommandsTest, UnsortedShowsTheDirectoryOrder) {
    make_mixed_files();
    type("U");
    type({kEsc});
    type("X");
    run();
    EXPECT_EQ(listed(frame(1)), directory_order());
}

// Enter hands the NAME.EXT form to the pattern prompt, which finds that file.
TEST_F(BrowserCommandsTest, EnterSetsTheDefaultNameThatThePromptThenFinds) {
    struct Case {
        const char* file;
        // The extension keeps its padding to three characters, so "AB.CD" gets one trailing blank
        // and "X.Y" two. Without an extension there is neither a dot nor padding.
        const char* default_name;
    } kCases[] = {{"README", "README"}, {"AB.CD", "AB.CD "}, {"X.Y", "X.Y  "}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        start_case();
        dir.write_file(c.file, "data");
        dir.write_file("ZZZ.TXT", "keep");
        // ZZZ.TXT sorts last, so the bar opens on the file of the case and Enter takes that one.
        type("S");
        type({kEnter});
        // Q records the new default name, then P opens the pattern prompt, where Enter alone
        // accepts the name offered.
        type("QP");
        type({kEnter});
        type("Y");
        type("X");
        run();
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].default_name, c.default_name);
        const std::string prompt = std::string(" Enter File Name > ") + c.default_name;
        bool prompted = false;
        for (const Frame& f : frames()) prompted |= f.text(12, 0, prompt.size()) == prompt;
        EXPECT_TRUE(prompted);
        // The purge has to find the file in spite of the trailing blanks in the name, and must
        // leave the other file alone.
        EXPECT_FALSE(std::filesystem::exists(dir / c.file));
        EXPECT_EQ(dir.read_file("ZZZ.TXT"), "keep");
    }
}

// F9 drops the marks and opens the same command again on the directory as
// it is now.
TEST_F(BrowserCommandsTest, F9ReadsTheDirectoryAfreshInTheSameOrder) {
    for (const char* command : {"S", "U"}) {
        SCOPED_TRACE(command);
        start_case();
        make_mixed_files();
        // Adds a file while the first browser is still open and before F9 is read, so only a fresh
        // read of the directory can show it.
        host.on_wait = [this](std::size_t frames_before) {
            if (frames_before == 3) dir.write_file("NEW.DAT", "n");
        };
        type(command);
        // M marks the file under the bar and moves the bar down one, so two in a row mark the
        // first two files.
        type({kM, kM, kF9, kEsc});
        type("QX");
        run();
        const std::vector<Frame> shown = browser_frames();
        // One frame on opening, one after each M and one after F9, so index 3 is the reopened
        // list.
        ASSERT_EQ(shown.size(), 4u);
        const Frame& reopened = shown[3];
        EXPECT_EQ(panel_value(reopened, 14, "\"Marked\" files: "), "0");
        EXPECT_EQ(panel_value(reopened, 16, "Total files in current directory: "), "11");
        EXPECT_EQ(bar_row(reopened), 0);
        const std::vector<std::string> order = directory_order();
        EXPECT_EQ(listed(reopened), command[0] == 'S' ? sorted(order) : order);
        // Column 12 holds the mark glyph; checking every row shows that the marks themselves are
        // gone, not just their count.
        for (int row = 0; row < 11; ++row) EXPECT_EQ(reopened.character(row, 12), ' ');
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].marked_count, 0);
    }
}

TEST_F(BrowserCommandsTest, F9WithoutMarksDoesNothing) {
    make_mixed_files();
    type("S");
    type({kDown, kF9, kEsc});
    type("X");
    run();
    // Five keys, five frames. Frame 2 follows the Down key and frame 3 follows F9, and the two
    // must be alike.
    ASSERT_EQ(frames().size(), 5u);
    EXPECT_EQ(frame(3).cells, frame(2).cells);
}

TEST_F(BrowserCommandsTest, UAfterSWithMarksAsksFirst) {
    struct Case {
        const char* answer;
        uint16_t marked_after;
    } kCases[] = {{"n", 2}, {"y", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.answer);
        start_case();
        make_mixed_files();
        type("S");
        type({kM, kM, kEsc});
        type("U");
        type(c.answer);
        // Only "y" opens the browser, which then needs its own Esc; after "n" the program is back
        // at the command letter with both marks kept.
        if (c.answer[0] == 'y') type({kEsc});
        type("QX");
        run();
        // Points into the recorded frames, which stay as they are because nothing runs after this.
        const Frame* warning = nullptr;
        for (const Frame& f : frames()) {
            if (f.text(3, 0, 24) == " Do you want to proceed?") warning = &f;
        }
        ASSERT_NE(warning, nullptr);
        const std::string note =
            "NOTE: \"Marked\" filenames detected in a previous Sorted directory.";
        const std::string line =
            "Switching to an UnSorted directory display will clear all Marked filenames.";
        EXPECT_EQ(warning->text(0, 0, note.size()), note);
        EXPECT_EQ(warning->text(1, 0, line.size()), line);
        EXPECT_EQ(warning->text(3, 24, 4), "  Y ");
        expect_attributes(*warning,
                          {{0, 0, 0x0E}, {1, 0, 0x0E}, {3, 1, 0x0A}, {3, 26, 0x0F}, {10, 0, 0x08}});
        EXPECT_FALSE(warning->cursor_visible);
        EXPECT_EQ(host.bells(), 1);
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].marked_count, c.marked_after);
        if (c.answer[0] == 'y') {
            const std::vector<Frame> shown = browser_frames();
            EXPECT_EQ(listed(shown.back()), directory_order());
            EXPECT_EQ(panel_value(shown.back(), 14, "\"Marked\" files: "), "0");
        }
    }
}

// A kept list with marks is shown again without reading the directory:
// S sorts it, U after U keeps its order.
TEST_F(BrowserCommandsTest, KeptListsKeepTheirMarks) {
    for (const char* second : {"S", "U"}) {
        SCOPED_TRACE(second);
        start_case();
        make_mixed_files();
        type("U");
        // M also moves the bar down, so these keys mark the second and the fourth file.
        type({kDown, kM, kDown, kM, kEsc});
        type("Q");
        type(second);
        type({kEsc});
        type("QX");
        // Adds the file after the first browser has closed and before the second opens. The total
        // must still be 10, since the kept list is shown without a new read.
        host.on_wait = [this](std::size_t frames_before) {
            if (frames_before == 7) dir.write_file("NEW.DAT", "n");
        };
        run();
        const std::vector<Frame> shown = browser_frames();
        ASSERT_GE(shown.size(), 2u);
        // The second browser gets only Esc and so leaves a single frame; the one before it is the
        // last of the first browser, with both marks made.
        const Frame& first = shown[shown.size() - 2];
        const Frame& again = shown.back();
        const std::vector<std::string> before = listed(first);
        EXPECT_EQ(listed(again), second[0] == 'S' ? sorted(before) : before);
        EXPECT_EQ(panel_value(again, 16, "Total files in current directory: "), "10");
        EXPECT_EQ(panel_value(again, 14, "\"Marked\" files: "), "2");
        std::set<std::string> marked_before;
        std::set<std::string> marked_again;
        for (int row = 0; row < 10; ++row) {
            // 11h is the mark glyph. Marks are compared by name and not by row, because S moves
            // the files to other rows.
            if (first.character(row, 12) == 0x11) marked_before.insert(list_name(first, row));
            if (again.character(row, 12) == 0x11) marked_again.insert(list_name(again, row));
        }
        EXPECT_EQ(marked_again, marked_before);
        // Without this, two empty sets would pass as equal.
        EXPECT_EQ(marked_before.size(), 2u);
        // The bar starts on the first file: the bar flag of the last draw is gone.
        EXPECT_EQ(bar_row(again), 0);
        int bars = 0;
        // Counts the rows drawn in the bar's attribute: a flag left over from the last draw would
        // show as a second bar.
        for (int row = 0; row < 24; ++row) bars += again.attribute(row, 0) == 0x70;
        EXPECT_EQ(bars, 1);
        ASSERT_EQ(probes.size(), 2u);
        EXPECT_EQ(probes[1].sorted_mode,
                  second[0] == 'S' ? shell::SortMode::Sorted : shell::SortMode::Unsorted);
    }
}

TEST_F(BrowserCommandsTest, MarkedModePurgesExactlyTheMarkedFilesInListOrder) {
    make_mixed_files();
    const test_support::TreeChecksum before = test_support::tree_checksum(dir.path());
    // APPLE BANANA CHERRY DATE FIG GRAPE KIWI LIME MANGO PEAR: mark BANANA, FIG, PEAR.
    const std::vector<std::string> marked = {"BANANA.DAT", "FIG.DAT", "PEAR.DAT"};
    std::vector<std::string> gone_order;
    // Called while the purge works; it notes each marked file the first time it is found missing.
    // The last file goes after the final call, so PEAR.DAT does not get into the list.
    host.on_busy = [&] {
        for (const std::string& name : marked) {
            if (!std::filesystem::exists(dir / name) &&
                std::ranges::find(gone_order, name) == gone_order.end()) {
                gone_order.push_back(name);
            }
        }
    };
    type("S");
    // Traced with M moving the bar on: Down to 1, mark BANANA, bar at 2; two Downs to 4, mark FIG,
    // bar at 5; four Downs to 9, mark PEAR.
    type({kDown, kM});
    type_repeated(kDown, 2);
    type({kM});
    type_repeated(kDown, 4);
    type({kM, kEsc});
    type("P");
    // Enter at the note about marked files goes ahead with them; Y then confirms the purge.
    type({kEnter});
    type("Y");
    type("QX");
    run();
    for (const std::string& name : marked) EXPECT_FALSE(std::filesystem::exists(dir / name));
    test_support::TreeChecksum expected = before;
    for (const std::string& name : marked) expected.erase(name);
    // Comparing the whole tree, less the three names, shows that no other file was removed, added
    // or changed.
    EXPECT_EQ(test_support::tree_checksum(dir.path()), expected);
    // Each file is gone before the next one's first block moves.
    EXPECT_EQ(gone_order, (std::vector<std::string>{"BANANA.DAT", "FIG.DAT"}));
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].marked_count, 0);
}

TEST_F(BrowserCommandsTest, TheMarkedFilesNoteEscKeepsTheMarksAnotherKeyDropsThem) {
    struct Case {
        Keystroke key;
        uint16_t marked_after;
    } kCases[] = {{kEsc, 2}, {{'a', 0x1E}, 0}, {kDown, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.key.scan));
        start_case();
        make_mixed_files();
        type("S");
        type({kM, kM, kEsc});
        type("P");
        type({c.key});
        // A key that drops the marks goes on to the pattern prompt, which takes an Esc of its own;
        // Esc at the note leads straight back to the command letter.
        if (c.marked_after == 0) type({kEsc});  // at the pattern prompt
        type("QX");
        run();
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].marked_count, c.marked_after);
        const test_support::TreeChecksum now = test_support::tree_checksum(dir.path());
        // Whichever way the note is left, all ten files are still there.
        EXPECT_EQ(now.size(), 10u);
    }
}

}  // namespace
}  // namespace browser_test
