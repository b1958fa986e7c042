// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/journal_copies.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

// The superblock of ext2/3/4: 1024 bytes from byte 1024 of the device,
// little-endian fields.
constexpr off_t kSuperblockAt = 1024;
constexpr std::size_t kMagicAt = 0x38;
constexpr std::size_t kFeatureCompatAt = 0x5C;
constexpr std::size_t kDefaultMountOptionsAt = 0x100;
constexpr uint16_t kExtMagic = EXT4_SUPER_MAGIC;
constexpr uint32_t kHasJournal = 0x0004;
constexpr uint32_t kJournalModeMask = 0x0060;
constexpr uint32_t kJournalModeData = 0x0020;

uint32_t little_endian(const uint8_t* bytes, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// The kernel's name of the block device (as in /sys/block), which ext4 also
// gives its entry under /proc/fs/ext4.
std::optional<std::string> kernel_device_name(uint32_t major, uint32_t minor) {
    const std::string link =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error || target.filename().empty()) return std::nullopt;
    return target.filename().string();
}

// What the kernel's list of the mount's options in effect, defaults
// included, says; nothing where the kernel keeps no such list.
std::optional<bool> journal_data_in_effect(uint32_t major, uint32_t minor) {
    const std::optional<std::string> name = kernel_device_name(major, minor);
    if (!name) return std::nullopt;
    std::ifstream options("/proc/fs/ext4/" + *name + "/options");
    if (!options) return std::nullopt;
    std::string line;
    while (std::getline(options, line)) {
        if (line == "data=journal") return true;
    }
    return false;
}

bool is_the_device(const struct stat& st, uint32_t major, uint32_t minor) {
    return S_ISBLK(st.st_mode) && ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor;
}

// The device itself, by the names it may have; nothing else is opened.
int open_device(uint32_t major, uint32_t minor, std::string_view source) {
    const std::string candidates[] = {
        "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor),
        std::string(source),
    };
    for (const std::string& path : candidates) {
        struct stat named {};
        if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &named) != 0 ||
            !is_the_device(named, major, minor)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && is_the_device(opened, major, minor)) return fd;
        if (fd >= 0) ::close(fd);
    }
    return -1;
}

std::optional<int> inode_flags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return flags;
}

}  // namespace

bool has_mount_option(std::string_view options, std::string_view wanted) {
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        if (options.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

bool ext_journals_data(uint32_t major, uint32_t minor, std::string_view source,
                       std::string_view super_options) {
    if (has_mount_option(super_options, "data=journal")) return true;
    if (const std::optional<bool> in_effect = journal_data_in_effect(major, minor)) {
        return *in_effect;
    }
    // A data mode that the mount states overrides the superblock's default.
    if (has_mount_option(super_options, "data=ordered") ||
        has_mount_option(super_options, "data=writeback")) {
        return false;
    }
    const int device = open_device(major, minor, source);
    if (device < 0) return false;
    const bool journals = superblock_journals_data(device);
    ::close(device);
    return journals;
}

bool superblock_journals_data(int device_fd) {
    std::array<uint8_t, 1024> superblock{};
    if (::pread(device_fd, superblock.data(), superblock.size(), kSuperblockAt) !=
        static_cast<ssize_t>(superblock.size())) {
        return false;
    }
    if (little_endian(&superblock[kMagicAt], 2) != kExtMagic) return false;
    const uint32_t features = little_endian(&superblock[kFeatureCompatAt], 4);
    const uint32_t defaults = little_endian(&superblock[kDefaultMountOptionsAt], 4);
    return (features & kHasJournal) != 0 && (defaults & kJournalModeMask) == kJournalModeData;
}

JournalCopy journal_copy(int fd, const std::optional<std::vector<Extent>>& extents) {
    const std::optional<int> flags = inode_flags(fd);
    if (flags && (*flags & FS_JOURNAL_DATA_FL) != 0) return JournalCopy::JournalledData;
    const bool inline_extent = extents && !extents->empty() && extents->front().inline_data;
    if ((flags && (*flags & FS_INLINE_DATA_FL) != 0) || inline_extent) {
        return JournalCopy::InlineData;
    }
    return JournalCopy::None;
}

}  // namespace platform
