// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/program.h"

// The files a purge command goes through: the target list of a pattern, or
// the Marked records of the directory list.
namespace purge {

// Fills the list buffer with the names that the default name matches, each
// zero-terminated, then the empty entry. Stores no name after one that would
// not fit with the empty entry, and counts those left out in files_left. The
// list offset ends at the empty entry: 0 when nothing matched.
void expand_pattern(shell::Program& program);

// Puts the next file's name into the target name and moves the list offset
// past it; false when none is left. Walks the Marked records in marked mode.
bool next_target(shell::Program& program);

}  // namespace purge
