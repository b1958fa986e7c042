// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux_dir/extent_map.h"

// What an overwrite in place can reach on the host's storage.
namespace platform {

// The statfs magic numbers that <linux/magic.h> does not name.
namespace magic {
constexpr long kAufs = 0x61756673;
constexpr long kBcachefs = 0xCA451A4E;
constexpr long kConfigfs = 0x62656570;
constexpr long kFusectl = 0x65735543;
constexpr long kLustre = 0x0BD00BD0;
constexpr long kMqueue = 0x19800202;
constexpr long kOrangefs = 0x20030528;
constexpr long kUbifs = 0x24051905;
constexpr long kVboxsf = 0x786F4256;
constexpr long kZfs = 0x2FC12FC1;
}  // namespace magic

// Why overwriting a file's bytes in place does not destroy what a file
// system stores.
enum class StorageKind {
    CopyOnWrite,     // an overwrite goes to new blocks
    LogStructured,   // an overwrite is appended
    Union,           // an overwrite goes to a copy in the upper layer
    KernelData,      // its files are kernel settings, not stored data
    JournalledData,  // ext3/ext4 with data=journal: the journal keeps every write
    Unknown,         // the file system cannot be told (named "?")
    // Layers of block devices, named by their device:
    SnapshotOrigin,     // each overwrite first copies the old data to a snapshot
    Snapshot,           // an overwrite goes to the snapshot's store, the origin keeps the old
    SectorTranslation,  // pmem in sector mode (BTT): every write goes to a free block
    SharedFile,         // a loop device's file shares its blocks with another file
};

// Where the storage that keeps the old data lies.
enum class StorageLayer {
    Directory,   // the directory's own file system, or a device below it
    LoopFile,    // the file system of the file that a loop device reads
    FuseSource,  // the file system of the local path that a FUSE file system passes on
};

// A file system on which an overwrite in place cannot destroy what it stores.
struct StorageRefusal {
    std::string file_system;  // as the kernel names it: "btrfs", "overlay", "ext4", "dm-3"
    StorageKind kind;
    StorageLayer layer = StorageLayer::Directory;
};

// What statfs and /proc/self/mountinfo say of the file system of an open file.
struct FileSystemFacts {
    long magic = 0;
    std::string type;  // as mountinfo names it: "ext4", "fuse.bindfs"
    std::string source;
    std::string super_options;
    uint32_t device_major = 0;
    uint32_t device_minor = 0;
};

// None where statfs fails; without a mountinfo line, the magic number alone.
std::optional<FileSystemFacts> file_system_facts(int fd);

// The verdict for a file system by its statfs magic number, its kernel
// name and its super block options (as in /proc/self/mountinfo).
std::optional<StorageRefusal> classify_storage(long magic, std::string_view type,
                                               std::string_view super_options);

// The verdict for the file system that holds the open directory, its own
// layer only (platform/linux_dir/storage_chain.h follows the rest).
std::optional<StorageRefusal> storage_refusal(int directory_fd);

// A file system that decides itself where its data goes, out of this
// program's sight: a process of its own (FUSE) or another machine (NFS,
// SMB, 9p, Ceph and the like). An overwrite reaches it, but whether it
// lands on the blocks that held the old data is for it to decide. Not a
// refusal: some of them (exFAT and NTFS through FUSE) overwrite in place.
// The file system's name as the kernel gives it ("fuse.bindfs", "nfs4"),
// or none for storage whose placement the program can see.
std::optional<std::string> classify_placement(long magic, std::string_view type);

enum class BlockSharing { Unshared, Shared, Unknown };

// Whether any block of a file is shared with another file (reflinked or
// deduplicated), by its extent map (read_extents); Unknown without one.
BlockSharing block_sharing(const std::optional<std::vector<Extent>>& extents);

}  // namespace platform
