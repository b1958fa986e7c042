// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux_dir/extent_map.h"

// Where a journal keeps copies of file contents that an overwrite in place
// never reaches: the file system journals all file data, or a file's own
// flag asks for it, or its contents live in its inode, which every ext4
// data mode journals.
namespace platform {

// Whether the comma-separated mount options hold the option, as a whole word.
bool has_mount_option(std::string_view options, std::string_view wanted);

// Whether the ext2/3/4 file system on the block device major:minor, mounted
// from `source` with the super block options of /proc/self/mountinfo,
// journals file data: by a data=journal mount, or by the default mount
// options in its superblock, which the mount options do not show. Asks the
// kernel's own list of the options in effect where it has one, else reads
// the superblock.
bool ext_journals_data(uint32_t major, uint32_t minor, std::string_view source,
                       std::string_view super_options);

// Whether the ext2/3/4 superblock on the open device or image makes data
// journalling the default: a journal, and journal_data among the default
// mount options (as tune2fs -o journal_data sets them).
bool superblock_journals_data(int device_fd);

enum class JournalCopy { None, JournalledData, InlineData };

// What of the open file's contents the journal keeps whatever the mount
// says: all of it when the file has the journal flag (chattr +j), or when
// its contents are stored inside its inode (inline data), by the inode's
// flags or its extent map (read_extents).
JournalCopy journal_copy(int fd, const std::optional<std::vector<Extent>>& extents);

}  // namespace platform
