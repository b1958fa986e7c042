// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/text_screen.h"

// What of the 80x25 text screen a terminal shows, and what stays of it as
// plain text once the program has ended.
namespace platform::terminal {

// The fewest rows a terminal needs: one less than the text screen has.
inline constexpr int kFewestRows = TextScreen::kRows - 1;

// Whether a cell shows a character: it is no blank (00h, 20h, FFh) and not
// written in its own background colour.
bool shows_text(uint16_t cell);

// The first row of the text screen to show on a terminal with this many
// rows (kFewestRows at least): 0, or 1 on a terminal one row short while
// row 24 shows text or the cursor.
int first_shown_row(const TextScreen& screen, int terminal_rows);

// The rows from the top through the last one that shows text, each without
// its trailing blanks and ended by a new line, in UTF-8 glyphs or, without
// Unicode, in ASCII; colours are dropped. Empty when no row shows text.
std::string plain_text(const TextScreen& screen, bool unicode);

}  // namespace platform::terminal
