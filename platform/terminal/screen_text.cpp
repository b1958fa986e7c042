// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/screen_text.h"

#include <cassert>

#include "platform/pc/cp437.h"
#include "platform/pc/host_text.h"

namespace platform::terminal {
namespace {

// Boils each cell of the text screen down to whether it shows anything, and builds on that both
// the choice of the first row to display and the text that stays after the program. Both go
// through row_shows_text, which stops at the first showing cell of a row. No state is kept between
// calls.
constexpr int kLastRow = TextScreen::kRows - 1;

bool row_shows_text(const TextScreen& screen, int row) {
    for (int column = 0; column < TextScreen::kColumns; ++column) {
        if (shows_text(screen.cell(row, column))) return true;
    }
    return false;
}

// The terminal's line drawing letters (VT100) as ASCII.
char ascii_for_line_drawing(char letter) {
    switch (letter) {
        case 'q':
            return '-';
        case 'x':
            return '|';
        case 'j':
        case 'k':
        case 'l':
        case 'm':
        case 'n':
        case 't':
        case 'u':
        case 'v':
        case 'w':
            return '+';
        default:
            return '#';
    }
}

void append_glyph(std::string& out, uint8_t character, bool unicode) {
    // The fallback's code is a VT100 letter only when its kind is LineDrawing and must then be
    // mapped; otherwise it goes out as it stands.
    if (!unicode) {
        const cp437::Fallback fallback = cp437::fallback_for(character);
        out += fallback.kind == cp437::FallbackKind::LineDrawing
                   ? ascii_for_line_drawing(fallback.code)
                   : fallback.code;
        return;
    }
    host_text::append_utf8(out, cp437::unicode_for(character));
}

}  // namespace

bool shows_text(uint16_t cell) {
    const auto character = static_cast<uint8_t>(cell & 0xFF);
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    const bool blank = character == 0x00 || character == 0x20 || character == 0xFF;
    // The background drops the attribute's top bit, while the foreground keeps its intensity bit:
    // 77h and F7h both hide the character (7 on 7), but 78h shows it (8 on 7).
    return !blank && (attribute & 0x0F) != (attribute >> 4 & 0x07);
}

int first_shown_row(const TextScreen& screen, int terminal_rows) {
    assert(terminal_rows >= kFewestRows);
    if (terminal_rows >= TextScreen::kRows) return 0;
    const bool cursor_on_last_row = screen.cursor_visible() && screen.cursor().row == kLastRow;
    // Starting at 1 gives up row 0, so that rows 1 to 24 fit on 24 terminal rows.
    return cursor_on_last_row || row_shows_text(screen, kLastRow) ? 1 : 0;
}

std::string plain_text(const TextScreen& screen, bool unicode) {
    int rows = TextScreen::kRows;
    while (rows > 0 && !row_shows_text(screen, rows - 1)) --rows;
    std::string out;
    for (int row = 0; row < rows; ++row) {
        int columns = TextScreen::kColumns;
        while (columns > 0 && !shows_text(screen.cell(row, columns - 1))) --columns;
        for (int column = 0; column < columns; ++column) {
            const uint16_t cell = screen.cell(row, column);
            // A cell that shows nothing still puts out a space, which keeps later characters in
            // their columns and leaves text hidden by its colours out.
            append_glyph(out, shows_text(cell) ? static_cast<uint8_t>(cell & 0xFF) : ' ', unicode);
        }
        // Rows without text above the last shown one keep their new line: text on rows 0 and 2
        // alone gives three lines, the second empty.
        out += '\n';
    }
    return out;
}

}  // namespace platform::terminal
