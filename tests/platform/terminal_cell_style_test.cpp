// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "platform/terminal/cell_style.h"

namespace platform::terminal {
namespace {

// Checks the steps from a VGA attribute byte to what a terminal is told to draw. The terminal's
// counts of colours and pairs choose a mode; the mode decides the number for each VGA colour and
// the style for each attribute; and a style's two colours give its pair number. The last test
// feeds the styles of one step into the next.
TEST(ColourMode, TakesTheBestThatTheTerminalHasPairsFor) {
    struct Case {
        // A mode needs a pair for each foreground on each of 8 backgrounds: 16 x 8 = 128 for 256
        // colours. With 64 pairs such a terminal falls back to 8 x 8, and with 32 to monochrome.
        int colours, pairs;
        ColourMode mode;
    } const cases[] = {
        {256, 65536, ColourMode::Xterm256}, {256, 128, ColourMode::Xterm256},
        {256, 64, ColourMode::Ansi8},       {16, 256, ColourMode::Ansi16},
        {8, 64, ColourMode::Ansi8},         {8, 32, ColourMode::Monochrome},
        {0, 0, ColourMode::Monochrome},     {-1, -1, ColourMode::Monochrome},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_mode_for(c.colours, c.pairs), c.mode) << c.colours << " " << c.pairs;
    }
}

TEST(TerminalColour, ShowsVgaColoursExactlyOr_inAnsiOrder) {
    // Mostly from xterm's colour cube, 16 + 36r + 6g + b with levels 0 to 5: yellow is 16 + 180 +
    // 30 + 1 = 227. The greys 248 and 240 come from the grey ramp.
    const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    // VGA has blue in bit 0 and red in bit 2, ANSI the reverse, so 6 becomes 3 and 14 becomes 11.
    const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (uint8_t v = 0; v < 16; ++v) {
        EXPECT_EQ(terminal_colour(v, ColourMode::Xterm256), xterm[v]) << int{v};
        EXPECT_EQ(terminal_colour(v, ColourMode::Ansi16), ansi16[v]) << int{v};
        EXPECT_EQ(terminal_colour(v, ColourMode::Ansi8), ansi16[v] & 7) << int{v};
    }
}

struct StyleCase {
    uint8_t attribute;
    ColourMode mode;
    CellStyle style;
};

// Styles hold VGA colour numbers, not the terminal's: yellow stays 14 here, though ANSI numbers it
// 11.
CellStyle colours(uint8_t fg, uint8_t bg) {
    return {.foreground = fg, .background = bg};
}
CellStyle with_bold(CellStyle s) {
    return s.bold = true, s;
}
CellStyle with_blink(CellStyle s) {
    return s.blink = true, s;
}

// Bit 7 is blink, bits 4-6 the background, bits 0-3 the foreground. CFh with 8 colours is blink,
// background 4 and foreground 15, which becomes 7 with bold.
const StyleCase kStyles[] = {
    {0x1E, ColourMode::Xterm256, colours(14, 1)},
    {0x1E, ColourMode::Ansi16, colours(14, 1)},
    {0x1E, ColourMode::Ansi8, with_bold(colours(6, 1))},
    {0x08, ColourMode::Ansi8, with_bold(colours(0, 0))},
    {0x87, ColourMode::Xterm256, with_blink(colours(7, 0))},
    {0xCF, ColourMode::Ansi8, with_blink(with_bold(colours(7, 4)))},
    {0x00, ColourMode::Xterm256, colours(0, 0)},
    // Monochrome, as the monochrome adapter shows attributes.
    {0x07, ColourMode::Monochrome, {}},
    {0x0F, ColourMode::Monochrome, {.bold = true}},
    {0x70, ColourMode::Monochrome, {.reverse = true}},
    {0xF0, ColourMode::Monochrome, {.blink = true, .reverse = true}},
    {0x01, ColourMode::Monochrome, {.underline = true}},
    {0x09, ColourMode::Monochrome, {.bold = true, .underline = true}},
    {0x00, ColourMode::Monochrome, {.hidden = true}},
    {0x88, ColourMode::Monochrome, {.hidden = true}},
    {0x87, ColourMode::Monochrome, {.blink = true}},
    {0x1E, ColourMode::Monochrome, {.bold = true}},
};

TEST(CellStyle, DrawsEachAttributeAsTheAdapterWould) {
    for (const StyleCase& c : kStyles) {
        EXPECT_EQ(style_for(c.attribute, c.mode), c.style)
            << "attribute " << int{c.attribute} << " mode " << static_cast<int>(c.mode);
    }
}

TEST(ColourPairs, EveryCombinationHasItsOwnPairWithinTheCount) {
    for (ColourMode mode : {ColourMode::Ansi8, ColourMode::Ansi16, ColourMode::Xterm256}) {
        std::set<int> pairs;
        std::set<std::pair<int, int>> combinations;
        // Bit 7 only adds blink, so 80h attributes cover all 16 x 8 colour combinations.
        for (int a = 0; a < 0x80; ++a) {
            CellStyle s = style_for(static_cast<uint8_t>(a), mode);
            int pair = pair_number(s, mode);
            EXPECT_GE(pair, 0);
            EXPECT_LT(pair, pair_count(mode));
            // With 8 colours, 16h and 1Eh differ only in bold and share a pair, so only a
            // combination's first appearance must bring a new number.
            if (combinations.insert({s.foreground, s.background}).second) {
                EXPECT_TRUE(pairs.insert(pair).second) << "attribute " << a;
            }
        }
        // Distinct numbers within the range, as many as the count: none is left unused.
        EXPECT_EQ(static_cast<int>(pairs.size()), pair_count(mode));
        // Curses reserves pair 0 for the terminal's default colours, so the ordinary text
        // attribute has to land there.
        EXPECT_EQ(pair_number(style_for(0x07, mode), mode), 0) << "light grey on black";
    }
    EXPECT_EQ(pair_count(ColourMode::Ansi8), 64);
}

}  // namespace
}  // namespace platform::terminal
