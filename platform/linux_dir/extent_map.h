// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Where a file's data lies on the disk, as the file system's extent map
// (FIEMAP) reports it.
namespace platform {

struct Extent {
    uint64_t logical = 0;   // offset in the file
    uint64_t physical = 0;  // offset on the disk, where `placed`
    uint64_t length = 0;
    // False where the file system has not yet chosen the blocks (delayed
    // allocation) or keeps the data elsewhere than in blocks of its own.
    bool placed = false;
    bool shared = false;       // the blocks belong to another file too (reflinks)
    bool inline_data = false;  // the data is stored with the file's metadata
    // Stored otherwise than as the file's bytes: compressed, encrypted or
    // packed with other data, so that the disk never shows them as they are.
    bool encoded = false;
    bool unwritten = false;  // allocated, never written: the file reads zeros there
    // Not placed because its data has not yet been written out: it lies on
    // the disk nowhere yet, and goes where the write-out puts it.
    bool delayed = false;
};

// The open file's extents in the order of their offsets, or nothing where
// the file system reports none.
std::optional<std::vector<Extent>> read_extents(int fd);

enum class BlockPlacement {
    Kept,     // every byte whose place was known still lies there
    Moved,    // some of them were written elsewhere: the old blocks may keep them
    Unknown,  // the file system reports no extent map
};

// Whether each stretch that `before` knew the place of lies at that place in
// `after`; a stretch that `after` no longer maps, or maps without a place,
// has moved.
BlockPlacement compare_placement(const std::vector<Extent>& before,
                                 const std::vector<Extent>& after);

}  // namespace platform
