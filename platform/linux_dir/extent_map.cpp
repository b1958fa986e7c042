// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/extent_map.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace platform {
namespace {

constexpr uint32_t kUnplaced =
    FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_DATA_INLINE;
constexpr uint32_t kEncoded =
    FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_DATA_TAIL;

// Whether the stretch lies, every byte of it, at the same place in `after`.
bool still_in_place(const Extent& stretch, const std::vector<Extent>& after) {
    const uint64_t end = stretch.logical + stretch.length;
    uint64_t position = stretch.logical;
    auto it = std::ranges::upper_bound(after, position, {},
                                       [](const Extent& e) { return e.logical + e.length; });
    for (; it != after.end() && position < end; ++it) {
        if (it->logical > position || !it->placed) return false;
        if (it->physical + (position - it->logical) !=
            stretch.physical + (position - stretch.logical)) {
            return false;
        }
        position = it->logical + it->length;
    }
    return position >= end;
}

}  // namespace

std::optional<std::vector<Extent>> read_extents(int fd) {
    constexpr std::size_t kBatch = 256;
    // On the stack and never cleared: the kernel reads only the header and
    // writes the extents that it reports, so a file costs no allocation.
    alignas(fiemap) std::byte storage[sizeof(fiemap) + kBatch * sizeof(fiemap_extent)];
    auto* map = new (storage) fiemap;
    std::vector<Extent> extents;
    uint64_t start = 0;
    for (;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) return extents;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            extents.push_back(
                {e.fe_logical, e.fe_physical, e.fe_length, (e.fe_flags & kUnplaced) == 0,
                 (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0,
                 (e.fe_flags & FIEMAP_EXTENT_DATA_INLINE) != 0, (e.fe_flags & kEncoded) != 0,
                 (e.fe_flags & FIEMAP_EXTENT_UNWRITTEN) != 0,
                 (e.fe_flags & FIEMAP_EXTENT_DELALLOC) != 0});
            if ((e.fe_flags & FIEMAP_EXTENT_LAST) != 0) return extents;
        }
        start = extents.back().logical + extents.back().length;
    }
}

BlockPlacement compare_placement(const std::vector<Extent>& before,
                                 const std::vector<Extent>& after) {
    for (const Extent& stretch : before) {
        if (stretch.placed && !still_in_place(stretch, after)) return BlockPlacement::Moved;
    }
    return BlockPlacement::Kept;
}

}  // namespace platform
