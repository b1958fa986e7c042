// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/viewer/viewer_fixture.h"

namespace viewer_test {
namespace {

namespace scan = platform::scan;

// ---- The view of one document ----------------------------------------------

TEST_F(ViewerTest, ViewShowsTextStatusBarAndKeyLine) {
    // A CR shows as the marker \xAE and the LF only ends the row, so the empty second line is a
    // marker alone on row 1.
    write("TOVAL.DOC", "Read me first.\r\n\r\nThe end.\r\n");
    type({kEsc});
    EXPECT_EQ(run(), 0);
    // The host keeps one frame for each wait for a key; Esc at the first wait leaves exactly one.
    ASSERT_EQ(frames().size(), 1u);
    const Frame& view = frames()[0];
    expect_text_row(view, 0, "Read me first.\xAE");
    expect_text_row(view, 1, "\xAE");
    expect_text_row(view, 2, "The end.\xAE");
    for (int row = 3; row < 22; ++row) expect_text_row(view, row, "");

    std::string status = " Current file, \"TOVAL.DOC\"  press Enter for next \"*.DOC\" (if)";
    EXPECT_EQ(view.text(22),
              std::string(5, ' ') + status + std::string(80 - 5 - status.size(), ' '));
    // Without the name the status text has 52 characters and it starts at column 5, so its last
    // column is 5 + 52 + L - 1 = 56 + L; for the nine letters here that is 65.
    EXPECT_EQ(view.text(22).find_last_not_of(' '), 56u + std::strlen("TOVAL.DOC"))
        << "ends at column 56 + L";
    for (int column = 0; column < 80; ++column) EXPECT_EQ(view.attribute(22, column), 0x5F);

    EXPECT_EQ(view.text(23),
              " Command keys: Up, Dn, PgUp, PgDn, Esc = exit" + std::string(35, ' '));
    EXPECT_EQ(view.text(24), std::string(80, ' '));
    for (int row : {23, 24}) {
        for (int column = 0; column < 80; ++column) EXPECT_EQ(view.attribute(row, column), 0x07);
    }
    // The key line is 45 characters long, columns 0 to 44, and the cursor rests just after it.
    EXPECT_EQ(view.cursor, (platform::CursorPosition{23, 45}));
    EXPECT_TRUE(view.cursor_visible);
}

TEST_F(ViewerTest, ViewScreenGolden) {
    write("TOVAL.DOC",
          "KLENTO V1.3\r\n\r\n\tA tab, then a line feed alone\nCR\rin the middle\r\nno end");
    type({kEsc});
    run();
    // at() throws where no frame was taken, which fails the test instead of reading past the
    // vector.
    expect_golden(VIEWER_GOLDEN_DIR, "view.txt", platform::headless::dump(frames().at(0)));
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;  // from row 0; the rows after them are blank
};

// Some literals are split after a \x escape because the escape takes all hex digits that follow:
// \x1AC would be one escape, not 1Ah and a C. The two cases of 80 cells differ by the marker: a
// line feed after a full row adds no empty row, while a CR needs an 81st cell and so opens the
// next row.
const LayoutCase kLayoutCases[] = {
    {"lines ended by CR LF",
     "First line\r\n\r\nThird\r\n",
     {"First line\xAE", "\xAE", "Third\xAE"}},
    {"lines ended by LF alone", "First line\n\nThird\n", {"First line", "", "Third"}},
    {"a lone CR shows a marker and the line goes on",
     "Over\rwrite\r\n",
     {"Over\xAE"
      "write\xAE"}},
    {"tab, 1Ah and other control bytes take one cell each",
     "A\tB\x1A"
     "C\x01\x1B|\r\nnext\n",
     {"A\tB\x1A"
      "C\x01\x1B|\xAE",
      "next"}},
    {"no line feed at the end", "one\r\ntwo", {"one\xAE", "two"}},
    {"a long line goes on in the rows below",
     std::string(200, 'x') + "\r\nnext\r\n",
     {std::string(80, 'x'), std::string(80, 'x'), std::string(40, 'x') + "\xAE", "next\xAE"}},
    {"a line of 80 cells then LF takes one row",
     std::string(80, 'y') + "\nnext\n",
     {std::string(80, 'y'), "next"}},
    {"a line of 80 cells then CR LF puts the marker on the next row",
     std::string(80, 'y') + "\r\nnext",
     {std::string(80, 'y'), "\xAE", "next"}},
};

TEST_F(ViewerTest, LaysOutLinesAndBytes) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        write("TOVAL.DOC", c.text);
        type({kEsc});
        // The host lives as long as the test, so frames pile up over the cases; first is the index
        // where this case's frames begin.
        std::size_t first = frames().size();
        run();
        ASSERT_EQ(frames().size(), first + 1);
        // The reference is taken after run(), since frames added to the vector may move those
        // already in it.
        const Frame& view = frames()[first];
        for (int row = 0; row < 22; ++row) {
            // Rows past the listed ones are compared with a blank row, so stray text below the
            // document fails too.
            expect_text_row(view, row, row < int(c.rows.size()) ? c.rows[row] : "");
        }
    }
}

// ---- Scrolling --------------------------------------------------------------

const Keystroke kKeypad8{'8', scan::kUp};
// Like the keypad 8 above, these carry a digit as the character and a movement key's scan code;
// the cases below expect the scan code to decide.
const Keystroke kKeypad2{'2', scan::kDown};
const Keystroke kKeypad9{'9', scan::kPgUp};
const Keystroke kKeypad3{'3', scan::kPgDn};

// The keys stand without the closing Esc, which the test adds itself.
struct ScrollCase {
    const char* name;
    std::string document;
    std::vector<Keystroke> keys;
    std::string top_row;  // what row 0 of the text area shows after the keys
};

// Thirty numbered lines: the scroll limit is row 33.
const std::string kThirtyLines = numbered_lines(30);

// Many cases run into the scroll limit and come back, since the distance back shows where the
// limit was. With 30 lines, two PgDn would reach row 44 but stop at 33, and PgUp then gives 33 -
// 22 = 11. With 2 lines the limit is 5, and four Ups from there show row 1.
const ScrollCase kScrollCases[] = {
    {"PgDn moves 22 rows", kThirtyLines, {kPgDn}, "LINE 022\xAE"},
    {"Down moves one row", kThirtyLines, {kDown, kDown}, "LINE 002\xAE"},
    {"PgDn stops at the scroll limit", kThirtyLines, {kPgDn, kPgDn, kPgUp}, "LINE 011\xAE"},
    {"Down at the scroll limit stays", kThirtyLines, {kPgDn, kPgDn, kDown, kPgUp}, "LINE 011\xAE"},
    {"PgUp from row 5 goes to row 0",
     kThirtyLines,
     {kDown, kDown, kDown, kDown, kDown, kPgUp},
     "LINE 000\xAE"},
    {"Up at the top stays", kThirtyLines, {kUp, kDown}, "LINE 001\xAE"},
    {"PgDn from the top of a short document goes to the scroll limit",
     numbered_lines(2),
     {kPgDn, kUp, kUp, kUp, kUp},
     "LINE 001\xAE"},
    {"the keypad's 3 and 2 act as PgDn and Down",
     kThirtyLines,
     {kKeypad3, kKeypad2},
     "LINE 023\xAE"},
    {"the keypad's 9 and 8 act as PgUp and Up",
     kThirtyLines,
     {kKeypad3, kKeypad3, kKeypad9, kKeypad8},
     "LINE 010\xAE"},
    {"other keys are swallowed",
     kThirtyLines,
     {kDown, scan::ascii('x'), scan::extended(scan::kF1), scan::extended(scan::kHome),
      scan::extended(scan::kEnd), scan::extended(scan::kLeft), scan::ascii('\t'), scan::ascii(' ')},
     "LINE 001\xAE"},
    // Esc counts by its character code alone, Enter by its scan code alone.
    {"the scan code of Esc and the character code of Enter are swallowed",
     kThirtyLines,
     {kDown, scan::extended(scan::kEsc), {0x0D, 0x32} /* Ctrl+M */},
     "LINE 001\xAE"},
    // 200 cells of text take rows 0 to 2 and the line feed ends row 2: limit row 6.
    {"the scroll limit counts the rows of a long line",
     std::string(200, 'x') + "\r\n",
     {kPgDn, kUp, kUp, kUp, kUp},
     std::string(40, 'x') + "\xAE"},
    {"a document without a final line feed scrolls to row n + 3",
     "a\nb\nc",
     {kPgDn, kUp, kUp, kUp},
     "c"},
};

TEST_F(ViewerTest, ScrollsByRowsAndPagesWithinTheScrollLimit) {
    for (const ScrollCase& c : kScrollCases) {
        SCOPED_TRACE(c.name);
        write("TOVAL.DOC", c.document);
        for (Keystroke key : c.keys) type({key});
        type({kEsc});
        std::size_t first = frames().size();
        run();
        // One frame is taken before each key is read, swallowed keys included, and one more before
        // Esc. The last frame therefore shows the effect of all the case's keys.
        ASSERT_EQ(frames().size(), first + c.keys.size() + 1);
        expect_text_row(frames().back(), 0, c.top_row);
        // Every frame keeps the status texts in their places.
        EXPECT_EQ(frames().back().text(22, 5, 26), " Current file, \"TOVAL.DOC\"");
        EXPECT_EQ(frames().back().cursor, (platform::CursorPosition{23, 45}));
    }
}

TEST_F(ViewerTest, TwoLineDocumentScrollsFiveRows) {
    write("TOVAL.DOC", "first\r\nsecond\r\n");
    // The limit for two lines is row 5, so the sixth Down finds the view already at its bound. Had
    // it moved to row 6, the four Ups would end on row 2, which is blank, and not on row 1 with
    // the second line.
    type_repeated(kDown, 6);
    type({kUp, kUp, kUp, kUp, kEsc});
    run();
    // Six Downs, four Ups and the Esc make 11 waits; frame n shows the view after n keys.
    ASSERT_EQ(frames().size(), 11u);
    expect_text_row(frames()[1], 0, "second\xAE");
    for (int down = 2; down <= 6; ++down) {
        SCOPED_TRACE("after Down " + std::to_string(down));
        for (int row = 0; row < 22; ++row) expect_text_row(frames()[down], row, "");
    }
    // The sixth Down did not move: four Ups bring the second line back to the top.
    expect_text_row(frames()[10], 0, "second\xAE");
    expect_text_row(frames()[10], 1, "");
}

TEST_F(ViewerTest, SwallowedKeysLeaveTheScreenAsItWas) {
    write("TOVAL.DOC", kThirtyLines);
    type({kDown, scan::ascii('q'), scan::extended(scan::kF10), kEsc});
    run();
    ASSERT_EQ(frames().size(), 4u);
    // Frame 1 is the view after Down. The cells hold character and attribute together, so a change
    // of colour alone would fail as well.
    EXPECT_EQ(frames()[2].cells, frames()[1].cells);
    EXPECT_EQ(frames()[3].cells, frames()[1].cells);
}

// ---- Buffer bounds ----------------------------------------------------------

TEST_F(ViewerTest, ShowsOnlyTheFirst65530Bytes) {
    // 809 lines of 80 cells and a line feed (65529 bytes), then "Y" and "Z".
    std::string text;
    // Each line takes 81 bytes, and 809 of them take 65529. Y is then byte 65530, the last one
    // shown, and Z is one too many.
    for (int i = 0; i < 809; ++i) {
        std::string line = "LINE " + std::to_string(i);
        line.resize(80, '.');
        text += line + "\n";
    }
    text += "YZ";
    // The whole test rests on this sum: with a text one byte shorter, nothing would be left to cut
    // off.
    ASSERT_EQ(text.size(), 65531u);
    write("TOVAL.DOC", text);
    // 40 pages of 22 rows are 880 rows, more than the lowest view top of 797, so the view surely
    // ends at its bound.
    type_repeated(kPgDn, 40);
    type({kEsc});
    run();
    // At the lowest view top, row 797 stands on screen row 0 and row 809 on row 12.
    const Frame& end = frames().back();
    EXPECT_EQ(end.text(0, 0, 9), "LINE 797.");
    // The rest of the row must be blank, so this also shows that Z was left out.
    expect_text_row(end, 12, "Y");
}

TEST_F(ViewerTest, RowsPastThePageBufferAreLeftOut) {
    // With 900 lines the scroll limit by line count would be row 903, but 65536 bytes hold only
    // 819 whole rows of 80 cells, 0 to 818. The last view top is therefore 819 - 22 = 797. Lines
    // ended by LF alone carry no marker.
    write("TOVAL.DOC", numbered_lines(900, "\n"));
    type_repeated(kPgDn, 40);
    type({kDown, kEsc});
    run();
    // The last frame follows the Down, so the one before it shows the view after the final PgDn.
    const Frame& bottom = frames()[frames().size() - 2];
    expect_text_row(bottom, 0, "LINE 797");
    expect_text_row(bottom, 21, "LINE 818");
    EXPECT_EQ(frames().back().cells, bottom.cells) << "Down at the last whole row stays";
}

TEST_F(ViewerTest, TextWithoutLineFeedsFillsWholeRowsOnly) {
    std::string text;
    // 80 is not a multiple of 26: each row starts two letters after the one above, so a view that
    // is off by one row does not match.
    for (int i = 0; i < 65530; ++i) text.push_back(static_cast<char>('a' + i % 26));
    write("TOVAL.DOC", text);
    type_repeated(kPgDn, 40);
    type({kEsc});
    run();
    // Row 818 holds bytes 65440 to 65519; the last ten bytes have no row.
    expect_text_row(frames().back(), 21, text.substr(65440, 80));
    expect_text_row(frames().back(), 20, text.substr(65360, 80));
}

// ---- Going through the documents ------------------------------------------

// What a frame shows: "view NAME" or "missing NAME".
std::string describe(const Frame& frame) {
    std::string status = frame.text(22);
    std::string top = frame.text(0);
    // rfind with position 0 tests only the start of the row. The prefix, its opening quote
    // included, has 17 characters, so the name runs from index 17 to the next quote.
    if (top.rfind("File not found, \"", 0) == 0) {
        return "missing " + top.substr(17, top.find('"', 17) - 17);
    }
    std::size_t quote = status.find('"');
    if (quote != std::string::npos) {
        // The status text holds two quoted parts, the name and then "*.DOC"; searching from the
        // first quote takes the name.
        return "view " + status.substr(quote + 1, status.find('"', quote + 1) - quote - 1);
    }
    // The dump becomes part of the string, so a failed comparison shows the unexpected frame
    // itself.
    return "?\n" + platform::headless::dump(frame);
}

// screens has one entry, in the form of describe(), for each wait for a key.
struct SequenceCase {
    const char* name;
    std::vector<std::string> present;
    std::vector<Keystroke> keys;
    std::vector<std::string> screens;
};

const std::vector<std::string> kAllFour = {"TOVAL.DOC", "KLENTO.DOC", "BESTIG.DOC", "MURAVO.DOC"};

// Esc means two things here: on a view it ends the run, on the screen of a missing document it
// only goes on. So in the case with KLENTO.DOC missing the first Esc brings BESTIG.DOC and the
// second one ends the run. A key with character 1Bh and the scan code of Enter fits both tests,
// and the case expects Esc to win.
const SequenceCase kSequenceCases[] = {
    {"Enter goes through all four",
     kAllFour,
     {kEnter, kEnter, kEnter, kEnter},
     {"view TOVAL.DOC", "view KLENTO.DOC", "view BESTIG.DOC", "view MURAVO.DOC"}},
    {"Esc ends at once", kAllFour, {kEnter, kEsc}, {"view TOVAL.DOC", "view KLENTO.DOC"}},
    {"Ctrl+Enter acts as Enter, any 1Bh as Esc",
     kAllFour,
     {{0x0A, scan::kEnter}, {0x1B, 0x1A}},
     {"view TOVAL.DOC", "view KLENTO.DOC"}},
    {"1Bh with the scan code of Enter is Esc",
     kAllFour,
     {{0x1B, scan::kEnter}},
     {"view TOVAL.DOC"}},
    {"a missing document: any key, Esc too, goes on",
     {"TOVAL.DOC", "BESTIG.DOC", "MURAVO.DOC"},
     {kEnter, kEsc, kEsc},
     {"view TOVAL.DOC", "missing KLENTO.DOC", "view BESTIG.DOC"}},
    {"the last document missing",
     {"TOVAL.DOC", "KLENTO.DOC", "BESTIG.DOC"},
     {kEnter, kEnter, kEnter, scan::ascii('a')},
     {"view TOVAL.DOC", "view KLENTO.DOC", "view BESTIG.DOC", "missing MURAVO.DOC"}},
    {"all four missing",
     {},
     {scan::ascii('a'), kEsc, kEnter, scan::extended(scan::kF1)},
     {"missing TOVAL.DOC", "missing KLENTO.DOC", "missing BESTIG.DOC", "missing MURAVO.DOC"}},
};

TEST_F(ViewerTest, GoesThroughTheDocumentsInTurn) {
    for (const SequenceCase& c : kSequenceCases) {
        SCOPED_TRACE(c.name);
        // write() only replaces files of the same name, so documents of the case before would
        // otherwise still be present.
        remove_all_files();
        for (const std::string& name : c.present) write(name, name + " text\r\n");
        for (Keystroke key : c.keys) type({key});
        std::size_t first = frames().size();
        int bells = host().bells();
        EXPECT_EQ(run(), 0);
        std::vector<std::string> screens;
        for (std::size_t i = first; i < frames().size(); ++i) {
            screens.push_back(describe(frames()[i]));
        }
        EXPECT_EQ(screens, c.screens);
        // The bell rings once for each missing document shown. The formula counts all that are
        // absent, so a case that ended before reaching one of them would need another number.
        EXPECT_EQ(host().bells() - bells, int(4 - c.present.size()));
        // No key left over means that no screen was skipped and none took a key too few.
        EXPECT_EQ(host().keys_left(), 0u);
        EXPECT_TRUE(screen_is_blank(final_screen)) << platform::headless::dump(final_screen);
        EXPECT_EQ(final_screen.cursor, (platform::CursorPosition{2, 0}));
    }
}

// The four documents one after the other, Enter on each, those missing
// here taken from the installed folder.
void view_the_four_with_installed(platform::headless::HeadlessHost& host,
                                  const test_support::TempDir& installed_dir,
                                  const std::filesystem::path& here) {
    // One key for each document is enough, since Enter leaves a view and also the screen of a
    // missing document.
    for (int i = 0; i < 4; ++i) host.type(kEnter);
    platform::DosFiles files(here.string());
    platform::DosFiles installed(installed_dir.path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    EXPECT_EQ(viewer::run(machine, viewer::kDocumentList, &installed), 0);
}

// Each document comes from the current directory when it is there, else
// from the installed folder; only one that neither has is missing.
TEST_F(ViewerTest, DocumentsMissingHereComeFromTheInstalledFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> here;
        std::vector<std::string> installed;
        std::vector<std::string> screens;  // describe(), then the first row's text
    };
    const Case kCases[] = {
        {"all from the installed folder",
         {},
         kAllFour,
         {"view TOVAL.DOC installed", "view KLENTO.DOC installed", "view BESTIG.DOC installed",
          "view MURAVO.DOC installed"}},
        {"the current directory first",
         {"TOVAL.DOC", "BESTIG.DOC"},
         kAllFour,
         {"view TOVAL.DOC here", "view KLENTO.DOC installed", "view BESTIG.DOC here",
          "view MURAVO.DOC installed"}},
        {"missing from both",
         {"TOVAL.DOC"},
         {"BESTIG.DOC", "MURAVO.DOC"},
         {"view TOVAL.DOC here", "missing KLENTO.DOC", "view BESTIG.DOC installed",
          "view MURAVO.DOC installed"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        remove_all_files();
        test_support::TempDir installed_dir;
        // The contents name the directory they were written to; that is how the frames tell which
        // copy was shown.
        for (const std::string& name : c.here) write(name, "here\r\n");
        for (const std::string& name : c.installed) installed_dir.write_file(name, "installed\r\n");
        platform::headless::HeadlessHost host;
        view_the_four_with_installed(host, installed_dir, directory());
        std::vector<std::string> screens;
        for (const Frame& frame : host.frames()) {
            const std::string shown = describe(frame);
            const std::string top = frame.text(0, 0, 9);
            // Only "here" is looked for, and any other first row counts as installed. That holds
            // as long as the files contain nothing but these two words.
            screens.push_back(shown.rfind("view ", 0) == 0
                                  ? shown + (top.rfind("here", 0) == 0 ? " here" : " installed")
                                  : shown);
        }
        EXPECT_EQ(screens, c.screens);
    }
}

// A document that is here but cannot be read is the user's to see: the
// installed copy does not stand in for it. As root every file can be
// read, so what is here is a folder under the document's name.
TEST_F(ViewerTest, ADocumentHereThatCannotBeReadIsNotTakenFromTheInstalledFolder) {
    std::filesystem::create_directory(directory() / "TOVAL.DOC");
    test_support::TempDir installed_dir;
    for (const std::string& name : kAllFour) installed_dir.write_file(name, "installed\r\n");
    platform::headless::HeadlessHost host;
    view_the_four_with_installed(host, installed_dir, directory());
    // The refused document takes a screen and a key like the others, so four frames are expected,
    // and the second one shows that the installed folder was in use.
    ASSERT_EQ(host.frames().size(), 4u);
    EXPECT_EQ(describe(host.frames()[0]), "missing TOVAL.DOC");
    EXPECT_EQ(describe(host.frames()[1]), "view KLENTO.DOC");
}

// A folder that does not exist (leskat not installed) only leaves the documents missing.
TEST_F(ViewerTest, AMissingInstalledFolderLeavesTheDocumentsMissing) {
    platform::headless::HeadlessHost host;
    for (int i = 0; i < 4; ++i) host.type(kEnter);
    platform::DosFiles files(directory().string());
    // The test's directory is fresh and nothing creates this name in it, so the path cannot exist.
    platform::DosFiles installed((directory() / "not-there").string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    EXPECT_EQ(viewer::run(machine, viewer::kDocumentList, &installed), 0);
    ASSERT_EQ(host.frames().size(), 4u);
    EXPECT_EQ(describe(host.frames()[0]), "missing TOVAL.DOC");
}

TEST_F(ViewerTest, NotFoundScreen) {
    // Esc does not end the run on this screen, so four are needed, one for each missing document.
    type({kEsc, kEsc, kEsc, kEsc});
    run();
    const Frame& screen = frames()[0];
    EXPECT_EQ(screen.text(0), "File not found, \"TOVAL.DOC\"" + std::string(53, ' '));
    EXPECT_EQ(screen.text(1), std::string(80, ' '));
    EXPECT_EQ(screen.text(2), " <<<< PRESS A KEY >>>>" + std::string(58, ' '));
    // The high byte of a cell is its attribute; the low byte is the character.
    for (uint16_t cell : screen.cells) EXPECT_EQ(cell >> 8, 0x07);
    // The prompt has 22 characters, columns 0 to 21, and the cursor waits right behind it.
    EXPECT_EQ(screen.cursor, (platform::CursorPosition{2, 22}));
    EXPECT_EQ(host().bells(), 4);
}

// A document kept elsewhere and linked in is shown; a link to anything else is not.
TEST_F(ViewerTest, ADocumentThatIsALinkToARegularFileIsShown) {
    const test_support::TempDir elsewhere;
    elsewhere.write_file("toval.txt", "linked text\r\n");
    elsewhere.make_dir("dir");
    // The three links lead to a regular file, to a directory and to nothing; the last two must
    // count as missing. MURAVO.DOC has no entry at all.
    std::filesystem::create_symlink(elsewhere / "toval.txt", directory() / "TOVAL.DOC");
    std::filesystem::create_symlink(elsewhere / "dir", directory() / "KLENTO.DOC");
    std::filesystem::create_symlink(elsewhere / "none", directory() / "BESTIG.DOC");
    // The first key has to be Enter, since Esc on the view of TOVAL.DOC would end the run before
    // the other links were tried.
    type({kEnter, kEsc, kEsc, kEsc});
    EXPECT_EQ(run(), 0);
    std::vector<std::string> screens;
    for (const Frame& frame : frames()) screens.push_back(describe(frame));
    EXPECT_EQ(screens, (std::vector<std::string>{"view TOVAL.DOC", "missing KLENTO.DOC",
                                                 "missing BESTIG.DOC", "missing MURAVO.DOC"}));
    EXPECT_EQ(frames()[0].text(0, 0, 11), "linked text");
}

// ---- Read failures and memory -------------------------------------------

enum class Failure { ZeroLength, ReadFault };

struct ReadFailureCase {
    const char* name;
    const char* failing;  // the document that is empty or cannot be read
    Failure failure;
    std::vector<Keystroke> keys;
    // The message stands two rows below the starting cursor and the cursor ends four below it:
    // rows 2 and 4 on a fresh screen. From row 23 that would be rows 25 and 27, and scrolling by
    // three to stay within row 24 gives 22 and 24.
    int message_row;
    platform::CursorPosition end_cursor;
};

const ReadFailureCase kReadFailureCases[] = {
    {"a zero-length first document", "TOVAL.DOC", Failure::ZeroLength, {}, 2, {4, 0}},
    {"an unreadable first document", "TOVAL.DOC", Failure::ReadFault, {}, 2, {4, 0}},
    // From the cursor on row 23 the lines scroll the view up by three rows.
    {"a zero-length document after a view",
     "KLENTO.DOC",
     Failure::ZeroLength,
     {kEnter},
     22,
     {24, 0}},
};

TEST_F(ViewerTest, ReadFailureEndsTheRun) {
    for (const ReadFailureCase& c : kReadFailureCases) {
        SCOPED_TRACE(c.name);
        // Writing all four again restores the document that the case before left empty; the
        // failing one is emptied only after this.
        for (const std::string& name : kAllFour) write(name, "Some text.\r\n");
        if (c.failure == Failure::ZeroLength) write(c.failing, "");
        for (Keystroke key : c.keys) type({key});
        std::size_t first = frames().size();
        int bells = host().bells();
        EXPECT_EQ(run(viewer::kDocumentList,
                      [&](platform::headless::FaultyDosFiles& files) {
                          // The fault is not given a document's name. c.failing serves the
                          // expected message, so a ReadFault case has to name the document whose
                          // read fails, here the first.
                          if (c.failure == Failure::ReadFault) {
                              files.inject_fault(platform::FileOp::Read, 1,
                                                 platform::headless::FaultKind::Fail);
                          }
                      }),
                  0);
        // Each key answers one wait. The document that fails waits for none, so no frame is added
        // for it or for those after it.
        EXPECT_EQ(frames().size() - first, c.keys.size()) << "no later document is shown";
        EXPECT_EQ(host().bells() - bells, 1);
        std::string message = " Read error or zero length file \"" + std::string(c.failing) + "\"";
        EXPECT_EQ(final_screen.text(c.message_row), message + std::string(80 - message.size(), ' '))
            << platform::headless::dump(final_screen);
        EXPECT_EQ(final_screen.cursor, c.end_cursor);
        if (!c.keys.empty()) {
            // The key line was on row 23; three rows of scrolling put it on row 20.
            EXPECT_EQ(final_screen.text(20, 0, 14), " Command keys:") << "the view scrolled up";
        }
    }
}

TEST_F(ViewerTest, ShortOfMemoryEndsWithAMessage) {
    // The first round has 0 paragraphs free, so the first buffer already fails. The second has
    // 0x1000 paragraphs of 16 bytes, 65536 bytes: one buffer fits and the next does not.
    for (int failing_allocation : {1, 2}) {
        SCOPED_TRACE(failing_allocation);
        write("TOVAL.DOC", "text\r\n");
        platform::headless::HeadlessHost host;
        platform::DosFiles files(directory().string());
        // Memory for the 64 KiB buffers before the failing one.
        const uint32_t free_paragraphs = (failing_allocation - 1) * 0x1000;
        platform::Machine machine(host, files, platform::Adapter::Vga, "", free_paragraphs);
        EXPECT_EQ(viewer::run(machine), 0);
        // The document exists, yet no key is waited for: the run ends before any view. The screen
        // is therefore captured from the machine below.
        EXPECT_TRUE(host.frames().empty());
        EXPECT_EQ(host.bells(), 1);
        Frame screen = platform::headless::capture(machine.screen());
        EXPECT_EQ(screen.text(0, 0, 29), "NOT ENOUGH MEMORY AVAILABLE! ");
        EXPECT_EQ(screen.cursor, (platform::CursorPosition{2, 0}));
    }
}

}  // namespace
}  // namespace viewer_test
