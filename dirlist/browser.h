// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/program.h"

// The S and U commands: the directory list in the file browser, where files
// are Marked for the purge command and one can become the default name.
namespace dirlist {

// S: the list in alphabetical order.
void browse_sorted(shell::Program& program);
// U: the list in directory order; after S with Marked files it asks first.
void browse_unsorted(shell::Program& program);

}  // namespace dirlist
