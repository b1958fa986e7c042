// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/file_seam.h"

// The proof of an overwrite: the file's old places read back from the
// block device past every cache, and compared with what was written.
namespace platform {

// Why an overwrite could not be read back from the disk.
enum class Unproven {
    DeviceAccess,      // the device cannot be opened, or is not the file system's
    UnseenStorage,     // FUSE or network storage
    UnseenLoopFile,    // a loop device's file out of reach, or on FUSE or network storage
    ThinVolume,        // a thin volume, whose snapshots cannot be seen
    Encrypted,         // the device holds the file's ciphertext
    Encoded,           // compressed, encrypted or packed extents
    PlaceUnknown,      // no extent map, or extents whose place was unknown
    NotDeviceOffsets,  // the file system's addresses are not places on the device
    ReadError,         // the device failed a read
    OpensUnseen,       // another program's opens could go unseen (no write lease)
};

enum class Proof {
    Verified,     // every byte at its old place holds the overwrite
    NotVerified,  // for the reason given
    Mismatch,     // the disk does not hold the overwrite where the file was
};

struct Verification {
    Proof proof = Proof::NotVerified;
    Unproven reason = Unproven::PlaceUnknown;  // of NotVerified
    uint64_t first_difference = 0;             // the file's offset, of a Mismatch
    // The rest of the file's last block, past its end, holds neither zeros
    // nor the overwrite: data of an earlier, longer life of the file.
    bool tail_holds_other = false;
};

// What one read of the device moved, for the progress of a large file.
using ReadBackProgress = std::function<void(uint64_t done, uint64_t total)>;

// The file's extent maps before its first write and after its commit.
struct ExtentMaps {
    const std::optional<std::vector<Extent>>& before;
    const std::optional<std::vector<Extent>>& after;
};

// Reads back, from the block device that holds the open file's file system,
// every place that its map before its first write gave the bytes that the
// file holds now, and compares them with `fill`. A stretch not yet written out
// then had no place on the disk: it is read where the map after the commit
// puts it. Only those places are read (to the device's logical block), only
// reads are made, and the device is closed before it returns. What cannot
// be proven says why.
Verification read_back(int fd, const ExtentMaps& maps, uint8_t fill, FileSeam& seam,
                       const ReadBackProgress& progress);

}  // namespace platform
