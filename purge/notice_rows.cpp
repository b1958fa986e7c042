// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/notice_rows.h"

#include "console/markup.h"

namespace purge {

// Puts a notice two rows below the cursor, first scrolling the screen up if its last row would not
// fit.
int next_notice_row(const console::ScreenWriter& screen) {
    return screen.row() + 2;
}

void make_room_for_notice(console::ScreenWriter& screen, int rows) {
    constexpr int kLastRow = platform::TextScreen::kRows - 1;
    // If kLastRow is 24, three rows from a cursor on row 22 would end on 26: overflow 2.
    const int overflow = next_notice_row(screen) + rows - 1 - kLastRow;
    if (overflow <= 0) return;
    // The cursor moves up with its text; this stays non-negative only while rows is below
    // kLastRow.
    const int row = screen.row() - overflow;
    const int column = screen.column();
    const uint8_t attribute = screen.attribute();
    // A new line on the last row scrolls the screen.
    screen.set_cursor(kLastRow, 0);
    for (int i = 0; i < overflow; ++i) screen.print_markup(console::markup::NL);
    screen.set_cursor(row, column);
    screen.set_attribute(attribute);
}

}  // namespace purge
