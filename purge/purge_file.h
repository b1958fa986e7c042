// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "shell/program.h"

namespace purge {

// Blocks are read and overwritten through the first bytes of the transfer buffer.
constexpr std::size_t kBlockBytes = 32768;

// Overwrites the file named by the target name with the overwrite character,
// block by block (its data, not its holes), commits it to the disk, closes
// and deletes it; what was appended meanwhile is overwritten and committed in
// further rounds. A file that does not open gets the access-denied notice and
// is left alone; a failure while reading, overwriting or committing, or a file
// still growing, shows its notice and aborts to menu with the file left in
// place. A delete that fails after the overwrite shows its notice and returns;
// the purged flag is set only when the file is gone.
void purge_one_file(shell::Program& program);

}  // namespace purge
