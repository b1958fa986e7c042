// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/storage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux_dir/journal_copies.h"

namespace platform {
namespace {

// Judges, from an open descriptor or from facts already gathered, whether an overwrite in place
// can reach a file system's old data and whether its placement can be seen. The magic number comes
// from fstatfs; type, source and options come from the descriptor's mountinfo line. Two tables
// keyed by magic number turn these into verdicts, one for refusals and one for unseen placement.
// The classify functions work on plain values, while storage_refusal and file_system_facts ask the
// kernel first. Where the type is empty, names fall back on fixed ones held here.
struct KnownFileSystem {
    long magic;
    std::string_view name;
    StorageKind kind;
};

// By magic number, so that a file system is known whatever its mount calls it.
constexpr KnownFileSystem kRefused[] = {
    {BTRFS_SUPER_MAGIC, "btrfs", StorageKind::CopyOnWrite},
    {magic::kBcachefs, "bcachefs", StorageKind::CopyOnWrite},
    {magic::kZfs, "zfs", StorageKind::CopyOnWrite},
    {NILFS_SUPER_MAGIC, "nilfs2", StorageKind::LogStructured},
    {F2FS_SUPER_MAGIC, "f2fs", StorageKind::LogStructured},
    {JFFS2_SUPER_MAGIC, "jffs2", StorageKind::LogStructured},
    {magic::kUbifs, "ubifs", StorageKind::LogStructured},
    {OVERLAYFS_SUPER_MAGIC, "overlay", StorageKind::Union},
    {magic::kAufs, "aufs", StorageKind::Union},
    {PROC_SUPER_MAGIC, "proc", StorageKind::KernelData},
    {SYSFS_MAGIC, "sysfs", StorageKind::KernelData},
    {DEBUGFS_MAGIC, "debugfs", StorageKind::KernelData},
    {TRACEFS_MAGIC, "tracefs", StorageKind::KernelData},
    {SECURITYFS_MAGIC, "securityfs", StorageKind::KernelData},
    {magic::kConfigfs, "configfs", StorageKind::KernelData},
    {CGROUP_SUPER_MAGIC, "cgroup", StorageKind::KernelData},
    {CGROUP2_SUPER_MAGIC, "cgroup2", StorageKind::KernelData},
    {EFIVARFS_MAGIC, "efivarfs", StorageKind::KernelData},
    {BPF_FS_MAGIC, "bpf", StorageKind::KernelData},
    {PSTOREFS_MAGIC, "pstore", StorageKind::KernelData},
    {SELINUX_MAGIC, "selinuxfs", StorageKind::KernelData},
    {SMACK_MAGIC, "smackfs", StorageKind::KernelData},
    {BINFMTFS_MAGIC, "binfmt_misc", StorageKind::KernelData},
    {magic::kFusectl, "fusectl", StorageKind::KernelData},
    {magic::kMqueue, "mqueue", StorageKind::KernelData},
    {RDTGROUP_SUPER_MAGIC, "resctrl", StorageKind::KernelData},
    {OPENPROM_SUPER_MAGIC, "openpromfs", StorageKind::KernelData},
    {BINDERFS_SUPER_MAGIC, "binder", StorageKind::KernelData},
};

// ext2, ext3 and ext4 share this number, so it cannot tell them apart; the mount's type supplies
// the exact name.
constexpr long kExtMagic = EXT4_SUPER_MAGIC;

// Has no StorageKind, because a match here yields only a name to report, not a refusal.
struct UnseenFileSystem {
    long magic;
    std::string_view name;
};

// virtiofs is a FUSE file system to the kernel, and has its magic number.
constexpr UnseenFileSystem kPlacementUnseen[] = {
    {FUSE_SUPER_MAGIC, "fuse"}, {NFS_SUPER_MAGIC, "nfs"},   {SMB_SUPER_MAGIC, "smbfs"},
    {CIFS_SUPER_MAGIC, "cifs"}, {SMB2_SUPER_MAGIC, "smb3"}, {V9FS_MAGIC, "9p"},
    {CEPH_SUPER_MAGIC, "ceph"}, {AFS_SUPER_MAGIC, "afs"},   {AFS_FS_MAGIC, "afs"},
    {CODA_SUPER_MAGIC, "coda"}, {magic::kLustre, "lustre"}, {magic::kOrangefs, "orangefs"},
    {magic::kVboxsf, "vboxsf"}, {NCP_SUPER_MAGIC, "ncpfs"},
};

// Both ways of finding a data journal, by mount option and by superblock, end here, so they report
// alike.
StorageRefusal journal_refusal(std::string_view type) {
    return {std::string(type.empty() ? "ext4" : type), StorageKind::JournalledData};
}

// A field of /proc/self/mountinfo as it was given: the kernel writes a
// blank, a tab, a newline and a backslash as three octal digits after a
// backslash ("\040").
std::string unescaped(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // All three digits must lie inside the field; a backslash with fewer behind it, or with
        // other characters, is copied as it stands.
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (!octal) {
            text += field[i];
            continue;
        }
        // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                  (field[i + 3] - '0'));
        // Skips the three digits; the loop's own step passes the backslash.
        i += 3;
    }
    return text;
}

// The file's line of /proc/self/mountinfo, found by mount id where the
// kernel gives one, else by device number.
std::optional<FileSystemFacts> mount_facts(int fd) {
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so no path is looked up
    // again.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) {
        return std::nullopt;
    }
    // A kernel that does not know STATX_MNT_ID leaves its bit out of the returned mask, and
    // stx_mnt_id then must not be used.
    const bool by_id = (sx.stx_mask & STATX_MNT_ID) != 0;
    const std::string device =
        std::to_string(sx.stx_dev_major) + ":" + std::to_string(sx.stx_dev_minor);
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string mount_id, parent_id, major_minor;
        fields >> mount_id >> parent_id >> major_minor;
        // Several mounts can share one device number, as bind mounts do; without a mount id the
        // first such line is taken.
        const bool match =
            by_id ? mount_id == std::to_string(sx.stx_mnt_id) : major_minor == device;
        if (!match) continue;
        // The number of optional fields before the separator varies, so the later fields are found
        // from it and not by counting. A line ending in "- ext4 /dev/sda2 rw" gives type "ext4",
        // source "/dev/sda2" and options "rw".
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos) return std::nullopt;
        std::istringstream tail(line.substr(separator + 3));
        FileSystemFacts facts;
        facts.device_major = sx.stx_dev_major;
        facts.device_minor = sx.stx_dev_minor;
        tail >> facts.type >> facts.source >> facts.super_options;
        // Decoded only after the split: an escaped blank keeps the source one word for the stream,
        // where a real one would cut it in two.
        facts.source = unescaped(facts.source);
        return facts;
    }
    return std::nullopt;
}

}  // namespace

// The magic number decides the verdict; a given type only changes the name reported. The btrfs
// number with an empty type gives "btrfs".
std::optional<StorageRefusal> classify_storage(long magic, std::string_view type,
                                               std::string_view super_options) {
    for (const KnownFileSystem& known : kRefused) {
        if (known.magic == magic) {
            return StorageRefusal{std::string(type.empty() ? known.name : type), known.kind};
        }
    }
    // The option counts only together with the ext number; on other file systems it is ignored.
    if (magic == kExtMagic && has_mount_option(super_options, "data=journal")) {
        return journal_refusal(type);
    }
    return std::nullopt;
}

std::optional<StorageRefusal> storage_refusal(int directory_fd) {
    struct statfs fs {};
    if (::fstatfs(directory_fd, &fs) != 0) {
        // A failed query is itself a refusal, since none would mean that nothing was found against
        // the storage.
        return StorageRefusal{"?", StorageKind::Unknown};
    }
    const std::optional<FileSystemFacts> facts = mount_facts(directory_fd);
    // Going through uint32_t drops any sign extension of f_type. A number with its top bit set,
    // such as kBcachefs, would otherwise be negative in a 64-bit long and miss its table entry.
    const long magic = static_cast<long>(static_cast<uint32_t>(fs.f_type));
    if (std::optional<StorageRefusal> refusal =
            classify_storage(magic, facts ? facts->type : "", facts ? facts->super_options : "")) {
        return refusal;
    }
    // The superblock's default mount options do not show among the mount's.
    if (magic == kExtMagic && facts &&
        ext_journals_data(facts->device_major, facts->device_minor, facts->source,
                          facts->super_options)) {
        return journal_refusal(facts->type);
    }
    return std::nullopt;
}

std::optional<std::string> classify_placement(long magic, std::string_view type) {
    for (const UnseenFileSystem& unseen : kPlacementUnseen) {
        if (unseen.magic == magic) return std::string(type.empty() ? unseen.name : type);
    }
    return std::nullopt;
}

std::optional<FileSystemFacts> file_system_facts(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return std::nullopt;
    FileSystemFacts facts = mount_facts(fd).value_or(FileSystemFacts{});
    // mount_facts leaves the magic at 0, so it is set here, whether or not a mountinfo line was
    // found.
    facts.magic = static_cast<long>(static_cast<uint32_t>(fs.f_type));
    return facts;
}

// One shared extent is enough for Shared. A missing map gives Unknown, but a map with no extents
// gives Unshared, as any_of over nothing is false.
BlockSharing block_sharing(const std::optional<std::vector<Extent>>& extents) {
    if (!extents) return BlockSharing::Unknown;
    const bool shared = std::ranges::any_of(*extents, [](const Extent& e) { return e.shared; });
    return shared ? BlockSharing::Shared : BlockSharing::Unshared;
}

}  // namespace platform
