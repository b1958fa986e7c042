// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/read_back.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "platform/linux_dir/held_fd.h"

namespace platform {
namespace {

// Large reads, so that a large file costs about one more sequential read.
constexpr std::size_t kReadBytes = 1024 * 1024;
// O_DIRECT wants the buffer aligned to the device's logical block at least.
constexpr std::size_t kBufferAlignment = 4096;

constexpr long kExfatMagic = 0x2011BAB0;

// A stretch of the file's bytes and its place on the device.
struct Stretch {
    uint64_t logical = 0;
    uint64_t physical = 0;
    uint64_t length = 0;
    uint64_t compared = 0;  // the first bytes, within the file; the rest is its last block's tail
};

// What the read-back needs to know of the file's storage, asked once.
struct StorageFacts {
    uint64_t size = 0;  // of the file
    dev_t device = 0;
    uint64_t block = 1;
    std::optional<Unproven> refusal;
};

// The file systems whose extent maps give offsets on the one device of the
// file's device number.
bool addresses_are_device_offsets(int fd, const struct statfs& fs) {
    switch (fs.f_type) {
        case EXT4_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case kExfatMagic:
            return true;
        case XFS_SUPER_MAGIC: {
            // A realtime file lies on the realtime device, not the data device.
            fsxattr attributes{};
            return ::ioctl(fd, FS_IOC_FSGETXATTR, &attributes) == 0 &&
                   (attributes.fsx_xflags & FS_XFLAG_REALTIME) == 0;
        }
        default:
            return false;
    }
}

StorageFacts storage_facts(int fd) {
    StorageFacts facts;
    struct statx file {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &file) != 0) {
        facts.refusal = Unproven::DeviceAccess;
        return facts;
    }
    const uint64_t attributes = file.stx_attributes_mask & file.stx_attributes;
    if ((attributes & STATX_ATTR_ENCRYPTED) != 0) {
        facts.refusal = Unproven::Encrypted;
    } else if ((attributes & STATX_ATTR_COMPRESSED) != 0) {
        facts.refusal = Unproven::Encoded;
    }
    if (facts.refusal) return facts;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 || !addresses_are_device_offsets(fd, fs)) {
        facts.refusal = Unproven::NotDeviceOffsets;
        return facts;
    }
    facts.size = file.stx_size;
    facts.device = ::makedev(file.stx_dev_major, file.stx_dev_minor);
    if (fs.f_bsize > 0) facts.block = static_cast<uint64_t>(fs.f_bsize);
    return facts;
}

// Where `after` puts the bytes of `extent`, a stretch that was not written
// out before; Unproven where it puts any of them nowhere.
std::optional<Unproven> places_now(const Extent& extent, const std::vector<Extent>& after,
                                   std::vector<Extent>& out) {
    const uint64_t end = extent.logical + extent.length;
    uint64_t position = extent.logical;
    for (const Extent& now : after) {
        if (now.logical + now.length <= position || position >= end) continue;
        if (now.logical > position || !now.placed) return Unproven::PlaceUnknown;
        if (now.encoded) return Unproven::Encoded;
        const uint64_t stop = std::min(end, now.logical + now.length);
        out.push_back({position, now.physical + (position - now.logical), stop - position, true});
        position = stop;
    }
    if (position < end) return Unproven::PlaceUnknown;
    return std::nullopt;
}

// The places of the file's bytes and of the rest of its last block; the
// places of allocated but never written stretches held none of its data.
std::variant<std::vector<Stretch>, Unproven> stretches(const std::vector<Extent>& before,
                                                       const std::vector<Extent>& after,
                                                       uint64_t size, uint64_t block) {
    const uint64_t last_block_end = (size + block - 1) / block * block;
    std::vector<Extent> placed;
    for (const Extent& extent : before) {
        if (extent.logical >= last_block_end) break;
        if (extent.unwritten) continue;
        if (extent.encoded) return Unproven::Encoded;
        if (extent.placed) {
            placed.push_back(extent);
        } else if (!extent.delayed) {
            return Unproven::PlaceUnknown;
        } else if (const std::optional<Unproven> why = places_now(extent, after, placed)) {
            return *why;
        }
    }
    std::vector<Stretch> out;
    for (const Extent& extent : placed) {
        if (extent.logical >= last_block_end) break;
        const uint64_t end = std::min(extent.logical + extent.length, last_block_end);
        const uint64_t compared = extent.logical < size ? std::min(end, size) - extent.logical : 0;
        out.push_back({extent.logical, extent.physical, end - extent.logical, compared});
    }
    return out;
}

// The device of the number, as the kernel names it in /dev.
std::string device_path(dev_t device) {
    std::ifstream uevent("/sys/dev/block/" + std::to_string(::major(device)) + ":" +
                         std::to_string(::minor(device)) + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("DEVNAME=", 0) == 0) return "/dev/" + line.substr(8);
    }
    return {};
}

// Read-only and past the page cache, and only the very device that holds
// the file: the name could lead to another.
// -1 where it cannot be had.
int open_device(dev_t device, FileSeam& seam) {
    const std::string path = device_path(device);
    if (path.empty() || seam.before_device_open(path) != 0) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISBLK(opened.st_mode) &&
        opened.st_rdev == device) {
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};

class DeviceReader {
  public:
    // A buffer no larger than the reads of `total` bytes need, so that a
    // small file's costs no mapping of its own.
    DeviceReader(int device, uint64_t logical_block, uint64_t total, FileSeam& seam)
        : m_device(device),
          m_logical_block(logical_block),
          m_capacity(capacity(logical_block, total)),
          m_buffer(static_cast<uint8_t*>(std::aligned_alloc(
              std::max<std::size_t>(kBufferAlignment, logical_block), m_capacity))),
          m_seam(seam) {}

    // The bytes of the device from `offset`, as many of `length` as one
    // aligned read of kReadBytes holds; empty on a read error.
    std::span<const uint8_t> read(uint64_t offset, uint64_t length) {
        if (!m_buffer) return {};
        const uint64_t start = offset / m_logical_block * m_logical_block;
        const uint64_t skip = offset - start;
        const uint64_t wanted = std::min<uint64_t>(length, m_capacity - skip);
        const uint64_t span =
            (skip + wanted + m_logical_block - 1) / m_logical_block * m_logical_block;
        std::size_t got = 0;
        while (got < span) {
            const ssize_t n = ::pread(m_device, m_buffer.get() + got, span - got,
                                      static_cast<off_t>(start + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            got += static_cast<std::size_t>(n);
        }
        m_seam.device_read(start, std::span<uint8_t>(m_buffer.get(), span));
        return {m_buffer.get() + skip, wanted};
    }

  private:
    // Whole blocks of the alignment, which aligned_alloc wants.
    static std::size_t capacity(uint64_t logical_block, uint64_t total) {
        const uint64_t alignment = std::max<uint64_t>(kBufferAlignment, logical_block);
        const uint64_t wanted = std::min<uint64_t>(std::max<uint64_t>(total, 1), kReadBytes);
        return static_cast<std::size_t>((wanted + alignment - 1) / alignment * alignment);
    }

    int m_device;
    uint64_t m_logical_block;
    std::size_t m_capacity;
    std::unique_ptr<uint8_t, AlignedFree> m_buffer;
    FileSeam& m_seam;
};

// The offset of the first byte that is not `fill`, compared a page at a
// time, as the bytes of a large file are many.
std::optional<std::size_t> first_other(std::span<const uint8_t> bytes, uint8_t fill) {
    constexpr std::size_t kPage = 4096;
    std::array<uint8_t, kPage> filled{};
    filled.fill(fill);
    for (std::size_t at = 0; at < bytes.size(); at += kPage) {
        const std::size_t count = std::min(kPage, bytes.size() - at);
        if (std::memcmp(bytes.data() + at, filled.data(), count) == 0) continue;
        for (std::size_t i = at; i < at + count; ++i) {
            if (bytes[i] != fill) return i;
        }
    }
    return std::nullopt;
}

Verification not_verified(Unproven why) {
    return {Proof::NotVerified, why};
}

}  // namespace

Verification read_back(int fd, const ExtentMaps& maps, uint8_t fill, FileSeam& seam,
                       const ReadBackProgress& progress) {
    if (!maps.before || !maps.after) return not_verified(Unproven::PlaceUnknown);
    const StorageFacts facts = storage_facts(fd);
    if (facts.refusal) return not_verified(*facts.refusal);
    const auto places = stretches(*maps.before, *maps.after, facts.size, facts.block);
    if (const auto* why = std::get_if<Unproven>(&places)) return not_verified(*why);
    const std::vector<Stretch>& stretches = std::get<std::vector<Stretch>>(places);
    uint64_t total = 0;
    for (const Stretch& stretch : stretches) total += stretch.length;

    const HeldFd device(open_device(facts.device, seam));
    int logical_block = 0;
    if (device.get() < 0 || ::ioctl(device.get(), BLKSSZGET, &logical_block) != 0 ||
        logical_block <= 0) {
        return not_verified(Unproven::DeviceAccess);
    }
    DeviceReader reader(device.get(), static_cast<uint64_t>(logical_block), total, seam);
    Verification verification{Proof::Verified};
    uint64_t done = 0;
    for (const Stretch& stretch : stretches) {
        for (uint64_t at = 0; at < stretch.length;) {
            const std::span<const uint8_t> bytes =
                reader.read(stretch.physical + at, stretch.length - at);
            if (bytes.empty()) return not_verified(Unproven::ReadError);
            const std::size_t compared =
                at < stretch.compared ? std::min<uint64_t>(bytes.size(), stretch.compared - at) : 0;
            if (const std::optional<std::size_t> differs =
                    first_other(bytes.first(compared), fill)) {
                verification.proof = Proof::Mismatch;
                verification.first_difference = stretch.logical + at + *differs;
                return verification;
            }
            for (const uint8_t byte : bytes.subspan(compared)) {
                if (byte != 0 && byte != fill) verification.tail_holds_other = true;
            }
            at += bytes.size();
            done += bytes.size();
            if (progress) progress(done, total);
        }
    }
    return verification;
}

}  // namespace platform
