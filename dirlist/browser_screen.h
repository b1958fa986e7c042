// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/program.h"

// What the file browser draws: the list area, and the info panel to its right.
namespace dirlist {

constexpr int kListRows = 24;

// Rows 0-23, columns 0-13, stored cell by cell into text memory from the
// window top. Takes the bar row and the bar record from the record that
// carries the bar flag.
void draw_list(shell::Program& program);

// The legend, the counts, the date and time and the name of the bar record,
// through the screen writer; the hardware cursor is parked afterwards.
void draw_info_panel(shell::Program& program);

}  // namespace dirlist
