// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_dir/read_back.h"
#include "platform/linux_dir/storage.h"

// The storage below a file system, followed from its device number through
// /sys/dev/block: the loop device's backing file and its own file system,
// the layers of the device mapper and of md RAID, and the sector mode of
// persistent memory. Each layer either writes in place, keeps the old data
// (a refusal), or decides where the data goes out of sight (told, not
// refused).
namespace platform {

// What the chain is read from: sysfs and the mounts, or a made-up tree.
class StorageSight {
  public:
    virtual ~StorageSight() = default;
    // The canonical sysfs directory of a block device ("/sys/devices/.../block/loop0").
    virtual std::optional<std::string> device_directory(uint32_t major, uint32_t minor) const = 0;
    // The first line of a sysfs file, or none where it does not exist.
    virtual std::optional<std::string> line(const std::string& path) const = 0;
    // The names in a sysfs directory; none where it does not exist.
    virtual std::vector<std::string> entries(const std::string& directory) const = 0;
    // The file system that holds a path, or none where it cannot be reached.
    virtual std::optional<FileSystemFacts> file_system_of(const std::string& path) const = 0;
    // Whether a file's blocks are shared with another (a reflinked image).
    virtual BlockSharing file_blocks(const std::string& path) const = 0;
    // The device number of a block device's node ("/dev/loop1"), as "7:1".
    virtual std::optional<std::string> device_number(const std::string& node) const = 0;
};

// The live sysfs and mounts of this machine.
const StorageSight& host_sight();

// A layer that may keep the old data, out of the program's sight.
struct UnseenPlacement {
    std::string where;  // "fuse.bindfs", "a thin volume", "fuse.sshfs under loop0"
    Unproven why;       // UnseenStorage, UnseenLoopFile or ThinVolume
};

// The storage of a directory as judged: at most one of a refusal and an
// unseen placement, and the chain in words for the record ("ext4 on loop0,
// a file on btrfs").
struct StorageJudgement {
    std::optional<StorageRefusal> refusal;
    std::optional<UnseenPlacement> unseen;
    std::string chain;
};

// Judges a file system and every layer below it.
StorageJudgement judge_storage(const FileSystemFacts& file_system, const StorageSight& sight);

// The same for the file system that holds the open directory, on this machine.
StorageJudgement judge_directory_storage(int directory_fd);

}  // namespace platform
