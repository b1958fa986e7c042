#pragma once

#include <cstddef>

#include "shell/program.h"

namespace purge {

// Blocks are read and overwritten through the first bytes of the transfer buffer.
constexpr std::size_t kBlockBytes = 32768;

// Overwrites the file named by the target name with the overwrite character,
// block by block, commits it to the disk, closes and deletes it. A file that
// does not open gets the access-denied notice and is left alone; a failure
// while reading, overwriting or committing shows its notice and aborts to
// menu with the file left in place.
void purge_one_file(shell::Program& program);

}  // namespace purge
