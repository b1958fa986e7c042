// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/file_status.h"

// May this file be overwritten in place, and then deleted? The one rule of
// the directory, asked at each step of a purge of what that step can see;
// its checks and their reasons stand in one table (change_policy.cpp).
namespace platform {

// Of what the rule is asked.
enum class Asked : uint8_t {
    // The entry under its name, before anything is opened: may the write-open
    // begin, may the delete begin.
    ListedForWriting,
    ListedForDeleting,
    // The file opened read-only to look at it, before anything could change it.
    Looked,
    // The same rule asked again of the file that the write-open opened, and
    // of the file that the delete holds: the name may have been given to
    // another file since it was asked of the entry (a race).
    ReopenedForWriting,
    HeldForDeleting,
    // Of a read-open: only whether it is still the file that was listed.
    ReopenedForReading,
    // The read-only attribute of a listed file: its write checks, of the
    // owner and of root by the mode alone (see LinuxDirectory::read_only).
    AttributeOfOwner,
    Attribute,
};

// What the rule is asked about.
struct Question {
    const FileStat& st;  // as the name, or the descriptor, gives it
    // The file that a search returned under the name; where the rule is asked
    // of the delete's hold, with the hold's generation, which it cannot read.
    const FileId& seen;
    Remake remake = Remake::Told;       // whether that identity tells a file made again
    const std::string* name = nullptr;  // of a listed entry
    int fd = -1;                        // of the look
    const std::optional<std::vector<Extent>>* extents = nullptr;  // of the look
};

}  // namespace platform
