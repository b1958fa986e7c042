// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux_dir/file_seam.h"

// The journal of a file system keeps copies of the metadata blocks that
// passed through it, the directory blocks with the names of deleted files
// among them, until it writes over them.
namespace platform {

enum class JournalClearing {
    Cleared,       // checkpointed, and the journal's blocks zeroed
    NoJournal,     // the file system keeps none
    NoCapability,  // clearing it needs CAP_SYS_ADMIN
    Unsupported,   // this kernel or this file system cannot clear it
    Failed,        // the file system failed the call
};

// Checkpoints the journal of the file system that holds the open directory
// and zeroes its blocks (ext4, and ext3 under the ext4 driver), unless the
// seam refuses it.
JournalClearing clear_journal(int directory_fd, FileSeam& seam);

}  // namespace platform
