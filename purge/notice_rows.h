// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "console/screen_writer.h"

// Where the rows of one purge command go: each notice begins two rows below
// the text cursor, which it leaves on its first row, and the progress row
// stands where the next notice will begin, so that no row of the run covers
// the reason row of an earlier notice.
namespace purge {

// The row on which the next notice, or the progress row, begins.
int next_notice_row(const console::ScreenWriter& screen);

// Scrolls the screen up, as text scrolls at the foot of a PC's screen, until
// `rows` rows from the next notice row are on it; the text cursor moves up
// with the text, and the attribute stays.
void make_room_for_notice(console::ScreenWriter& screen, int rows);

}  // namespace purge
