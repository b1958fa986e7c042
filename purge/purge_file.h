// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "shell/program.h"

namespace purge {

// Blocks are read and overwritten through the first bytes of the transfer buffer.
constexpr std::size_t kBlockBytes = 32768;

// What became of one target: only Purged counts as purged.
enum class FileFate : uint8_t {
    Purged,       // overwritten, committed and deleted
    Refused,      // not opened: left as it was
    NotDeleted,   // overwritten and committed, but its name remains
    BlocksMoved,  // overwritten and deleted, but the file system wrote the
                  // overwrite to new blocks: the old ones may keep the contents
    // Overwritten and its name deleted, but another name given to it
    // meanwhile keeps the overwritten file.
    GivenAnotherName,
    OpenedMeanwhile,  // overwritten and deleted, but another program opened it
                      // meanwhile: what it did with the file is unseen
    Mismatch,         // overwritten and committed, but the disk does not hold the overwrite
                      // where the file was: not deleted
};
struct FileOutcome {
    FileFate fate = FileFate::Purged;
    platform::FailureReason reason = platform::FailureReason::None;
    // What reading the file back from the disk showed, after its commit.
    platform::Verification verification = {};
};

// A failure while reading, overwriting or committing, which ends the
// command with the file left in place, and why as the host knows it.
struct FileFailure : shell::AbortToMenu {
    platform::FailureReason reason = platform::FailureReason::None;
};

// Overwrites the named file of the current directory with the overwrite character,
// block by block (its data, not its holes), commits it to the disk, closes
// and deletes it; what was appended meanwhile is overwritten and committed in
// further rounds, then reads it back from the disk (DosFiles::verify): a
// file that the disk does not hold overwritten is not deleted, and its
// notice says where it differs. A file that does not open gets the access-denied notice and
// is left alone; a failure while reading, overwriting or committing, or a file
// still growing, shows its notice and throws FileFailure with the file left
// in place. A delete that fails after the overwrite shows its notice and returns,
// and so does a delete after an overwrite that the file system wrote to new
// blocks, of a file that was given another name meanwhile, or of one that
// another program opened meanwhile (the file stays open, with its lease,
// until its name is deleted).
FileOutcome purge_one_file(shell::Program& program, std::string_view name);

}  // namespace purge
