// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include "console/markup.h"
#include "tests/console/console_bench.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace console::markup;
using platform::Adapter;
using platform::CursorPosition;

// Checks the screen writer, which turns markup strings, single characters and run-length lines
// into screen cells. The writer keeps a text cursor of its own, where the next character goes,
// apart from the hardware cursor that the machine shows. A markup string leaves the hardware
// cursor at the text cursor only if SHOWCUR asks for it and otherwise parks it here, on row 25,
// one below the last visible row. The tests cover that pair of cursors, the edges of the screen,
// scrolling, clearing and the choice of video memory by adapter.
constexpr CursorPosition kParked{25, 0};

TEST(ScreenWriter, ZeroAttributeDoesNotEndTheString) {
    ConsoleBench bench;
    // The explicit length keeps the zero bytes, at which a plain literal would be cut off. The
    // first 00h is the attribute after FFh, the second ends the string, so "cd" is never printed.
    // The literal is split because "\x00ab" would be read as one long hex escape.
    bench.console.screen.print_markup(
        std::string("\xFF\x00"
                    "ab\x00"
                    "cd\x00",
                    8));
    EXPECT_TRUE(text_is(bench.frame(), 0, 0, "ab "));
    EXPECT_TRUE(attribute_is(bench.frame(), 0, 0, 1, 0x00));
    EXPECT_EQ(bench.console.screen.column(), 2);
}

// The byte after ATTR is taken as the attribute before any control code is
// looked for, so no value of it clears, moves or shows the cursor.
TEST(ScreenWriter, AttributeByteIsNeverAControlCode) {
    for (uint8_t attribute : {0x0D, 0xFE, 0xFD, 0xFC, 0xED, 0xEC, 0xEA, 0xEB}) {
        ConsoleBench bench;
        // A marked cell in the home position, which a clear or a home move followed by 'q' would
        // overwrite.
        bench.screen().set_cell(0, 0, 0x1741);
        bench.console.screen.set_cursor(5, 5);
        bench.console.screen.print_markup(build({ATTR(attribute), "q"}));
        // The attribute goes in the high byte. The cast in the message prints the value as a
        // number rather than as a character.
        EXPECT_EQ(bench.screen().cell(5, 5), attribute << 8 | 'q') << int{attribute};
        EXPECT_EQ(bench.screen().cell(0, 0), 0x1741) << int{attribute};
        EXPECT_EQ(bench.console.screen.row(), 5) << int{attribute};
        EXPECT_EQ(bench.console.screen.column(), 6) << int{attribute};
        EXPECT_EQ(bench.screen().cursor(), kParked) << int{attribute};
    }
}

TEST(ScreenWriter, ControlBytesBelowBlankAreCharacters) {
    ConsoleBench bench;
    bench.console.screen.print_markup(build({ATTR(0x1E), "\x0A\x07\x18\x19\x11\xB3\xC4\xDA"}));
    // Unsigned bytes, because B3h and the others above 7Fh would compare as negative where char is
    // signed.
    const uint8_t expected[] = {0x0A, 0x07, 0x18, 0x19, 0x11, 0xB3, 0xC4, 0xDA};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(bench.screen().character(0, c), expected[c]) << c;
        EXPECT_EQ(bench.screen().attribute(0, c), 0x1E) << c;
    }
    // 07h is drawn as a glyph here; printing it must not ring the bell.
    EXPECT_EQ(bench.host.bells(), 0);
}

// Each case places the cursor, prints one markup string and checks where both cursors end.
struct CursorCase {
    const char* name;
    int row, column;
    std::string markup;
    // Where the writer prints next; it differs from the hardware cursor when the string ends
    // without SHOWCUR.
    CursorPosition text_cursor;
    CursorPosition hardware_cursor;
};

// Up, down and left stop at the edge, while right at column 79 goes on to the next row, except in
// the last cell, where it stays and does not scroll. "Moves" traced from (10, 10): two up give row
// 8, right column 11, down row 9, two left column 9.
const CursorCase kCursorCases[] = {
    {"WrapAtColumn79", 3, 79, build({"x", SHOWCUR}), {4, 0}, {4, 0}},
    {"NewLine", 3, 40, build({NL, SHOWCUR}), {4, 0}, {4, 0}},
    {"LeftAtColumn0", 6, 0, build({LEFT}), {6, 0}, kParked},
    {"UpOnRow0", 0, 7, build({UP, SHOWCUR}), {0, 7}, {0, 7}},
    {"DownOnRow24", 24, 7, build({DOWN, SHOWCUR}), {24, 7}, {24, 7}},
    {"RightAtColumn79", 5, 79, build({RIGHT, SHOWCUR}), {6, 0}, {6, 0}},
    {"RightAtBottomRightStaysOnScreen", 24, 79, build({RIGHT, SHOWCUR}), {24, 79}, {24, 79}},
    {"Moves", 10, 10, build({UP, UP, RIGHT, DOWN, LEFT, LEFT, SHOWCUR}), {9, 9}, {9, 9}},
    {"WithoutShowCursorParks", 2, 2, build({"abc"}), {2, 5}, kParked},
    {"Home", 12, 40, build({HOME, SHOWCUR}), {0, 0}, {0, 0}},
    {"Cls", 12, 40, build({CLS, "a", SHOWCUR}), {0, 1}, {0, 1}},
};

class ScreenWriterCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(ScreenWriterCursor, EndsWhereExpected) {
    const CursorCase& c = GetParam();
    ConsoleBench bench;
    bench.console.screen.set_cursor(c.row, c.column);
    bench.console.screen.print_markup(c.markup);
    EXPECT_EQ(bench.console.screen.row(), c.text_cursor.row);
    EXPECT_EQ(bench.console.screen.column(), c.text_cursor.column);
    EXPECT_EQ(bench.screen().cursor(), c.hardware_cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenWriterCursor, testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenWriter, MovesAtTheirLimitsLeaveTheHardwareCursorAlone) {
    ConsoleBench bench;
    // A run-length line neither shows nor parks, so only a move that happens can place it.
    bench.console.screen.set_cursor(24, 0);
    bench.console.screen.park_cursor();
    // A run-length line is pairs of a code and a count, ended by 00h. Here it is three moves down
    // from row 24 and two left from column 0, none of which can happen.
    bench.console.screen.print_run_length(std::vector<uint8_t>{0xEC, 3, 0xEA, 2, 0x00});
    EXPECT_EQ(bench.screen().cursor(), kParked);
    // One move up is possible, and it alone brings the hardware cursor back from its parked place.
    bench.console.screen.print_run_length(std::vector<uint8_t>{0xED, 1, 0x00});
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{23, 0}));
}

TEST(ScreenWriter, BottomRightCellScrollsTheScreen) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(0, 0);
    bench.console.screen.print_markup(build({ATTR(0x1E), "top"}));
    bench.console.screen.set_cursor(24, 79);
    // Printing in the last cell wraps to a new row and so scrolls: 'z' ends on row 23, "top"
    // leaves the screen and the text cursor stands at (24, 0). A RIGHT move from the same cell
    // does not scroll.
    bench.console.screen.print_markup(build({"z", SHOWCUR}));
    EXPECT_EQ(bench.text(0, 0, 3), "   ");
    EXPECT_EQ(bench.screen().character(23, 79), 'z');
    EXPECT_EQ(bench.console.screen.row(), 24);
    EXPECT_EQ(bench.console.screen.column(), 0);
}

TEST(ScreenWriter, NewLineOnRow24Scrolls) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(24, 0);
    bench.console.screen.print_markup(build({"last", NL, "x", SHOWCUR}));
    EXPECT_EQ(bench.text(23, 0, 4), "last");
    EXPECT_EQ(bench.text(24, 0, 2), "x ");
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{24, 1}));
}

// Unlike a markup string, a single character needs no SHOWCUR: the hardware cursor follows it at
// once.
TEST(ScreenWriter, PrintCharShowsTheCursorAndCarriageReturnIsANewLine) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(4, 10);
    bench.console.screen.print_char('k');
    EXPECT_EQ(bench.screen().character(4, 10), 'k');
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{4, 11}));
    bench.console.screen.print_char(0x0D);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{5, 0}));
}

TEST(ScreenWriter, ClearToEndOfScreenStopsBeforeTheLastCell) {
    ConsoleBench bench;
    // ATTR comes before CLS so that the clear paints the whole screen in 4Fh and every cell
    // changed afterwards stands out.
    bench.console.screen.print_markup(build({ATTR(0x4F), CLS}));
    bench.console.screen.clear_to_end_of_screen(20, 10);
    const platform::headless::Frame frame = bench.frame();
    EXPECT_TRUE(attribute_is(frame, 19, 0, 79, 0x4F));
    EXPECT_TRUE(attribute_is(frame, 20, 0, 9, 0x4F));
    EXPECT_TRUE(attribute_is(frame, 20, 10, 79, 0x07));
    for (int row = 21; row <= 23; ++row) EXPECT_TRUE(attribute_is(frame, row, 0, 79, 0x07));
    EXPECT_TRUE(attribute_is(frame, 24, 0, 78, 0x07));
    EXPECT_TRUE(attribute_is(frame, 24, 79, 79, 0x4F));
    // The clear leaves attribute 07h current, so the 4Fh set before is lost and a caller that
    // needs it has to set it again.
    EXPECT_EQ(bench.console.screen.attribute(), 0x07);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{20, 10}));
    EXPECT_EQ(bench.console.screen.row(), 20);
    EXPECT_EQ(bench.console.screen.column(), 10);
}

TEST(ScreenWriter, RunLengthLineLeavesTheHardwareCursor) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(0, 25);
    // The counts add up to 27 columns, from 25 to 51: a blank in 25, the corner in 26, the line in
    // 27 to 50 and the other corner in 51. The text cursor ends in column 52.
    const std::vector<uint8_t> line = {' ', 1, 0xDA, 1, 0xC4, 24, 0xBF, 1, 0x00};
    bench.console.screen.print_run_length(line);
    EXPECT_EQ(bench.screen().character(0, 26), 0xDA);
    EXPECT_EQ(bench.screen().character(0, 50), 0xC4);
    EXPECT_EQ(bench.screen().character(0, 51), 0xBF);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{0, 25}));
    EXPECT_EQ(bench.console.screen.column(), 52);
}

TEST(ScreenWriter, SaveAndRestoreCursor) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(7, 33);
    bench.console.screen.save_cursor();
    bench.console.screen.set_cursor(1, 1);
    bench.console.screen.restore_cursor();
    // Both cursors come back: this checks the hardware cursor, the next line the writer's own
    // column.
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{7, 33}));
    EXPECT_EQ(bench.console.screen.column(), 33);
}

TEST(ScreenWriterAdapter, MonochromeWritesToItsOwnSegment) {
    ConsoleBench bench(Adapter::Mda);
    bench.console.screen.detect_adapter();
    // Monochrome text memory is at segment B000h, that of the colour adapters at B800h.
    EXPECT_EQ(bench.console.screen.video_segment(), 0xB000);
    bench.console.screen.print_markup(build({CLS, "mono"}));
    EXPECT_EQ(bench.text(0, 0, 4), "mono");
    EXPECT_EQ(bench.screen().attribute(0, 0), 0x07);
}

TEST(ScreenWriterAdapter, ColourGraphicsClearsInTheAttributeUnderTheCursor) {
    ConsoleBench bench(Adapter::Cga);
    // The cell and the cursor have to be in place before detect_adapter, which takes the clearing
    // attribute from the cell under the cursor: 17h out of 0x1741.
    bench.screen().set_cell(0, 0, 0x1741);
    bench.screen().set_cursor(0, 0);
    bench.console.screen.detect_adapter();
    bench.console.screen.print_markup(build({CLS, "c"}));
    EXPECT_EQ(bench.console.screen.video_segment(), 0xB800);
    EXPECT_EQ(bench.screen().attribute(5, 5), 0x17);
    EXPECT_EQ(bench.screen().cell(0, 0), 0x1763);
}

TEST(ScreenWriterAdapter, VgaClearsInLightGrey) {
    ConsoleBench bench(Adapter::Vga);
    // The same coloured cell as in the CGA test; on a VGA it has no influence and the clear uses
    // 07h.
    bench.screen().set_cell(0, 0, 0x1741);
    bench.console.screen.detect_adapter();
    bench.console.screen.print_markup(build({CLS}));
    EXPECT_EQ(bench.screen().cell(0, 0), 0x0720);
}

}  // namespace
