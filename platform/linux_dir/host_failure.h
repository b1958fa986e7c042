// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Why the host directory refused or failed a call, in its own kinds: the
// DOS file services say them in their extended error.
namespace platform {

enum class HostFailure {
    WriteBitClear,   // the owner's write bit is clear
    OtherNames,      // more than one name (hard links)
    SharedBlocks,    // blocks shared with another file (reflinks)
    JournalledData,  // the file's journal flag: the journal keeps a copy of its data
    InlineData,      // contents stored inside the inode, which the journal copies
    TooLarge,        // more than 32-bit offsets reach
    Changed,         // not the file of the identity asked for, or no longer a regular file
    Gone,            // no longer there
    Permission,      // the host's access rights
    Refused,         // the file system said no (immutable, append-only, read-only)
    MountedOver,     // another file is mounted over the name
    NoSpace,
    IoError,
    KeptByAnotherName,   // its name deleted, but another that it was given meanwhile keeps it
    NoPrivateDirectory,  // others may write the directory, and it gives no directory of
                         // the program's own to delete through
    StickyDirectory,     // a sticky directory where neither it nor the file is the user's
    DirectoryDenied,     // the directory's rights keep the user from deleting names
    DirectoryFixed,      // the directory is immutable or append-only
    ProgramRunning,      // a program runs from the file (ETXTBSY)
    SwapFile,            // an active swap file
    Immutable,           // the file's immutable attribute
    AppendOnly,          // the file's append-only attribute
    MayBeMadeAgain,      // nothing tells it from a file made again since it was seen
};

// The kind of an errno of the host.
HostFailure host_failure(int error);

}  // namespace platform
