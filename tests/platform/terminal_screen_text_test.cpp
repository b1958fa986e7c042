// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string_view>

#include "platform/terminal/screen_text.h"

namespace platform::terminal {
namespace {

void write(TextScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
    for (char c : text) {
        screen.set_cell(row, column++, static_cast<uint16_t>(attribute << 8 | uint8_t(c)));
    }
}

TextScreen cleared(uint8_t attribute = 0x07) {
    TextScreen screen;
    screen.clear_window(0, 0, 24, 79, attribute);
    screen.set_cursor(TextScreen::kRows, 0);
    return screen;
}

// On 24 rows the bottom row is left out while it shows nothing; blanks of
// any colour, 00h, FFh and text in its own background count as nothing.
TEST(ScreenText, OneRowShortShowsTheTopUnlessTheBottomRowHoldsSomething) {
    struct Case {
        const char* label;
        std::string_view text;
        uint8_t attribute;
        bool cursor_on_bottom;
        int first_row;
    } const kCases[] = {
        {"blank", "", 0x07, false, 0},
        {"blue blanks", "    ", 0x10, false, 0},
        {"00h and FFh", std::string_view("\0\xFF", 2), 0x0F, false, 0},
        {"invisible text", "hidden", 0x00, false, 0},
        {"grey on grey", "hidden", 0x77, false, 0},
        {"text", "bottom", 0x07, false, 1},
        {"one glyph", "\x01", 0x1E, false, 1},
        {"the cursor", "", 0x07, true, 1},
    };
    for (const Case& c : kCases) {
        TextScreen screen = cleared(c.attribute & 0x70);
        write(screen, 24, 10, c.text, c.attribute);
        if (c.cursor_on_bottom) screen.set_cursor(24, 5);
        EXPECT_EQ(first_shown_row(screen, 24), c.first_row) << c.label;
        EXPECT_EQ(first_shown_row(screen, 25), 0) << c.label;
        EXPECT_EQ(first_shown_row(screen, 50), 0) << c.label;
    }
}

TEST(ScreenText, PlainTextIsTheRowsThroughTheLastWithText) {
    TextScreen screen = cleared();
    EXPECT_EQ(plain_text(screen, true), "") << "a cleared screen leaves nothing";
    write(screen, 2, 0, " Read error or zero length file \"TOVAL.DOC\"", 0x07);
    write(screen, 4, 3, "secret", 0x00);
    write(screen, 4, 20, "   ", 0x70);
    EXPECT_EQ(plain_text(screen, true), "\n\n Read error or zero length file \"TOVAL.DOC\"\n");

    write(screen, 3, 4, "\xC9\xCD\xBB \x01\x82\xFF!", 0x1E);
    EXPECT_EQ(plain_text(screen, true),
              "\n\n Read error or zero length file \"TOVAL.DOC\"\n    ╔═╗ ☺é !\n");
    EXPECT_EQ(plain_text(screen, false),
              "\n\n Read error or zero length file \"TOVAL.DOC\"\n    +-+ oe !\n");
}

}  // namespace
}  // namespace platform::terminal
