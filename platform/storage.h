// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What an overwrite in place can reach on the host's storage.
namespace platform {

// A file system on which overwriting a file's bytes in place does not
// destroy what it stores, or whose files are not stored data at all.
struct StorageRefusal {
    std::string file_system;  // as the kernel names it: "btrfs", "overlay", "ext4"
    std::string why;          // one line for the user, at most 80 characters
};

// The verdict for a file system by its statfs magic number, its kernel
// name and its super block options (as in /proc/self/mountinfo).
std::optional<StorageRefusal> classify_storage(long magic, std::string_view type,
                                               std::string_view super_options);

// The verdict for the file system that holds the open directory.
std::optional<StorageRefusal> storage_refusal(int directory_fd);

enum class BlockSharing { Unshared, Shared, Unknown };

// Whether any block of the open file is shared with another file
// (reflinked or deduplicated), as the file system's extent map reports it.
BlockSharing block_sharing(int fd);

}  // namespace platform
