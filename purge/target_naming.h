// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "purge/target_list.h"
#include "shell/program.h"

// Names that tell the user what a purge reaches: the files it goes
// through, and the 8.3 name of a Linux name typed at the prompt.
namespace purge {

// On the row below the text cursor, in 07h: how many files the targets are,
// and their Linux names in the order of the purge ("2 files: a1.txt,
// a2.txt"), as many as fit on the row, then how many more ("and 3 more"); a
// first name too long for the row is cut with "...". The text cursor and
// the attribute stay as they were. Walks a copy of the reader, so the purge
// reads the targets from the start. Returns the number of targets.
uint16_t show_target_count(shell::Program& program, TargetReader reader);

// What follows a list of names that leaves `more` of them out (" and 3
// more"), on the screen and in the run's record alike; "" for none.
std::string more_names_text(std::size_t more);

// The row under " ERROR, file NOT found ": when the typed text is the Linux
// name of a file (exactly, or but for case when only one file is so named),
// the sentence that says its 8.3 name; else nothing.
std::string short_name_hint(shell::Program& program);

}  // namespace purge
