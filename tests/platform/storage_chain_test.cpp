// SPDX-License-Identifier: GPL-3.0-or-later
// The chain under a file system, through a made-up sysfs for the layers that
// this machine cannot build: device mapper, pmem, md, a loop file on FUSE.
#include "platform/linux_dir/storage_chain.h"

#include <gtest/gtest.h>
#include <linux/magic.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "purge/reasons.h"

namespace {

using platform::FileSystemFacts;
using platform::StorageJudgement;
using platform::Unproven;

// Block devices by number, each with the sysfs files under its directory,
// and the file systems of paths.
class MadeUpSight final : public platform::StorageSight {
  public:
    // One block device as the tests describe it. Only what is listed here can be read back, so a
    // file that is left out looks absent in sysfs.
    struct Device {
        std::string number;                        // "7:0"
        std::string directory;                     // "/sys/devices/virtual/block/loop0"
        std::map<std::string, std::string> files;  // "loop/backing_file" -> "/img"
        std::vector<std::string> slaves;           // directories of other devices
    };
    // Files in shared are reported as having blocks in common with another file; by default there
    // are none.
    MadeUpSight(std::vector<Device> devices, std::map<std::string, FileSystemFacts> paths,
                std::vector<std::string> shared = {})
        : m_devices(std::move(devices)), m_paths(std::move(paths)), m_shared(std::move(shared)) {}

    // Joins the numbers as sysfs writes them, so 8 and 16 find the device "8:16". A number without
    // a Device, such as the 0:40 given for btrfs, has no directory.
    std::optional<std::string> device_directory(uint32_t major, uint32_t minor) const override {
        const std::string number = std::to_string(major) + ":" + std::to_string(minor);
        for (const Device& d : m_devices) {
            if (d.number == number) return d.directory;
        }
        return std::nullopt;
    }
    // Finds a file either directly under a device's directory or through its slaves directory.
    // Nothing is returned for a path that no device lists.
    std::optional<std::string> line(const std::string& path) const override {
        for (const Device& d : m_devices) {
            for (const auto& [file, text] : d.files) {
                if (path == d.directory + "/" + file) return text;
            }
            // In sysfs the entries under slaves are links to the other devices' directories, and
            // this follows them. Reading slaves/sda/dev under dm-0 becomes a read of dev in the
            // directory of sda, which gives "8:0".
            for (const std::string& slave : d.slaves) {
                // The closing slash keeps a slave named sda from also matching a path through
                // sda1.
                const std::string here = d.directory + "/slaves/" + base(slave) + "/";
                // The call to itself lets a path pass through several slaves directories in turn.
                // Each step uses up one of them, so it comes to an end.
                if (path.rfind(here, 0) == 0) return line(slave + "/" + path.substr(here.size()));
            }
        }
        return std::nullopt;
    }
    // Knows only slaves directories. Any other directory, or a device without slaves, gives an
    // empty list.
    std::vector<std::string> entries(const std::string& directory) const override {
        std::vector<std::string> names;
        for (const Device& d : m_devices) {
            if (directory != d.directory + "/slaves") continue;
            for (const std::string& slave : d.slaves) names.push_back(base(slave));
        }
        return names;
    }
    // The path must match a key exactly; there is no search upwards for a mount point. So each
    // backing file or FUSE source that a row wants found needs its own entry.
    std::optional<FileSystemFacts> file_system_of(const std::string& path) const override {
        const auto found = m_paths.find(path);
        if (found == m_paths.end()) return std::nullopt;
        return found->second;
    }
    // A path that is not listed counts as unshared, even if m_paths does not know it either.
    platform::BlockSharing file_blocks(const std::string& path) const override {
        const bool shared = std::find(m_shared.begin(), m_shared.end(), path) != m_shared.end();
        return shared ? platform::BlockSharing::Shared : platform::BlockSharing::Unshared;
    }
    // Nodes by their device's name: "/dev/loop1" is the device named loop1.
    std::optional<std::string> device_number(const std::string& node) const override {
        // Compares with the last part of the directory, so the option rtdev=/dev/loop1 leads to
        // 7:1 and from there to the loop device's backing file.
        for (const Device& d : m_devices) {
            if (node == "/dev/" + base(d.directory)) return d.number;
        }
        return std::nullopt;
    }

  private:
    static std::string base(const std::string& directory) {
        // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole string comes
        // back.
        return directory.substr(directory.rfind('/') + 1);
    }
    std::vector<Device> m_devices;
    std::map<std::string, FileSystemFacts> m_paths;
    std::vector<std::string> m_shared;  // files whose blocks another file shares
};

// The source "/dev/x" matches no device in the rows, so the chain has to be found by major and
// minor number.
FileSystemFacts ext4_on(uint32_t major, uint32_t minor) {
    return {EXT4_SUPER_MAGIC, "ext4", "/dev/x", "rw", major, minor};
}

const std::string kVirtual = "/sys/devices/virtual/block/";

// Has no sysfs files at all, not even dev, so the row that uses it shows that the number and the
// directory are enough for a plain disk.
MadeUpSight::Device disk(const std::string& number, const std::string& name) {
    return {number, "/sys/devices/pci0000:00/block/" + name, {}, {}};
}

// No device here carries a device mapper table or type. The rows tell an origin, a snapshot and a
// thin volume apart through slaves and names such as vg-data-real, vg-snap-cow and vg-pool-tpool.
MadeUpSight::Device mapped(const std::string& number, const std::string& dm,
                           const std::string& name, std::vector<std::string> slaves) {
    return {number, kVirtual + dm, {{"dev", number}, {"dm/name", name}}, std::move(slaves)};
}

struct Case {
    const char* label;
    MadeUpSight sight;
    FileSystemFacts file_system;
    // The layers from the file system downwards. It ends at a layer that is refused, so the
    // snapshot origin stops at dm-1 and does not name sda, while the thin volume, which is only
    // out of sight, is followed down to the disk.
    const char* chain;
    const char* refusal_line;  // nullptr: not refused
    const char* unseen_where;  // nullptr: nothing out of sight
    // Compared only when something is out of sight, so the default means nothing in the other
    // rows.
    Unproven why = Unproven::UnseenStorage;
};

TEST(StorageChainTest, EachLayerIsInPlaceRefusedOrToldAsOutOfSight) {
    // Unlike the result of disk(), this one has a dev file, so that its number can be read through
    // the slaves directory of a device above it.
    const MadeUpSight::Device sda = {
        "8:0", "/sys/devices/pci0000:00/block/sda", {{"dev", "8:0"}}, {}};
    const MadeUpSight::Device sdb = {
        "8:16", "/sys/devices/pci0000:00/block/sdb", {{"dev", "8:16"}}, {}};
    // Some rows turn on one detail. The two pmem rows differ in their directories: btt0.1 goes
    // with sector mode, namespace0.0 with raw mode. The partition loop1p1 has no backing file of
    // its own; that is listed under loop1, the directory above it. The deleted loop file has an
    // entry in the path map, suffix included, and must still be out of reach. FUSE over btrfs is
    // refused, but FUSE over ext4 stays out of sight, since a good source does not prove what the
    // FUSE server does.
    const Case kCases[] = {
        {"a plain disk", MadeUpSight({disk("8:0", "sda")}, {}), ext4_on(8, 0), "ext4 on sda",
         nullptr, nullptr},
        {"dm-crypt on a disk, in place",
         MadeUpSight({mapped("253:0", "dm-0", "secret", {sda.directory}), sda}, {}),
         ext4_on(253, 0), "ext4 on dm-0 (secret) on sda", nullptr, nullptr},
        {"md RAID 1 of two disks, in place",
         MadeUpSight(
             {{"9:0", kVirtual + "md0", {{"md/level", "raid1"}}, {sda.directory, sdb.directory}},
              sda,
              sdb},
             {}),
         ext4_on(9, 0), "ext4 on md0 (raid1) on sda on sdb", nullptr, nullptr},
        {"a snapshot origin",
         MadeUpSight({mapped("253:1", "dm-1", "vg-data", {kVirtual + "dm-0"}),
                      mapped("253:0", "dm-0", "vg-data-real", {sda.directory}), sda},
                     {}),
         ext4_on(253, 1), "ext4 on dm-1 (vg-data)",
         "The file system lies on a snapshot origin: its snapshot keeps the old data.", nullptr},
        {"a snapshot",
         MadeUpSight({mapped("253:3", "dm-3", "vg-snap", {kVirtual + "dm-0", kVirtual + "dm-2"}),
                      mapped("253:0", "dm-0", "vg-data-real", {sda.directory}),
                      mapped("253:2", "dm-2", "vg-snap-cow", {sda.directory}), sda},
                     {}),
         ext4_on(253, 3), "ext4 on dm-3 (vg-snap)",
         "The file system lies on a snapshot: its origin keeps the old data.", nullptr},
        {"a thin volume",
         MadeUpSight({mapped("253:5", "dm-5", "vg-thin", {kVirtual + "dm-4"}),
                      mapped("253:4", "dm-4", "vg-pool-tpool", {sda.directory}), sda},
                     {}),
         ext4_on(253, 5), "ext4 on dm-5 (vg-thin) on dm-4 (vg-pool-tpool) on sda", nullptr,
         "the thin volume vg-thin", Unproven::ThinVolume},
        {"pmem in sector mode",
         MadeUpSight({{"259:0",
                       "/sys/devices/platform/e820_pmem/ndbus0/region0/btt0.1/block/pmem0s",
                       {},
                       {}}},
                     {}),
         ext4_on(259, 0), "ext4 on pmem0s (sector mode)",
         "The file system lies on pmem in sector mode: each write goes to a free block.", nullptr},
        {"pmem in raw mode, in place",
         MadeUpSight({{"259:1",
                       "/sys/devices/platform/e820_pmem/ndbus0/region0/namespace0.0/block/pmem0",
                       {},
                       {}}},
                     {}),
         ext4_on(259, 1), "ext4 on pmem0", nullptr, nullptr},
        {"a loop file on btrfs",
         MadeUpSight({{"7:0", kVirtual + "loop0", {{"loop/backing_file", "/srv/disk.img"}}, {}}},
                     {{"/srv/disk.img", {BTRFS_SUPER_MAGIC, "btrfs", "/dev/sdb", "rw", 0, 40}}}),
         ext4_on(7, 0), "ext4 on loop0, a file on btrfs",
         "The file system lies in a file on btrfs, which copies on write.", nullptr},
        {"a partition of a loop file on ext4 on a disk",
         MadeUpSight({{"259:2", kVirtual + "loop1/loop1p1", {{"partition", "1"}}, {}},
                      {"7:1", kVirtual + "loop1", {{"loop/backing_file", "/srv/disk.img"}}, {}},
                      sda},
                     {{"/srv/disk.img", ext4_on(8, 0)}}),
         ext4_on(259, 2), "ext4 on loop1p1, a file on ext4 on sda", nullptr, nullptr},
        {"a loop file reflinked on XFS",
         MadeUpSight(
             {sda, {"7:0", kVirtual + "loop0", {{"loop/backing_file", "/srv/disk.img"}}, {}}},
             {{"/srv/disk.img", {XFS_SUPER_MAGIC, "xfs", "/dev/sda", "rw", 8, 0}}},
             {"/srv/disk.img"}),
         ext4_on(7, 0), "ext4 on loop0, a file on xfs on sda",
         "The file system lies in a file whose blocks are shared with another file.", nullptr},
        {"a loop file on a loop file on an overlay",
         MadeUpSight(
             {{"7:0", kVirtual + "loop0", {{"loop/backing_file", "/mnt/inner.img"}}, {}},
              {"7:1", kVirtual + "loop1", {{"loop/backing_file", "/srv/outer.img"}}, {}}},
             {{"/mnt/inner.img", ext4_on(7, 1)},
              {"/srv/outer.img", {OVERLAYFS_SUPER_MAGIC, "overlay", "overlay", "rw", 0, 41}}}),
         ext4_on(7, 0), "ext4 on loop0, a file on ext4 on loop1, a file on overlay",
         "The file system lies in a file on overlay, which is a union of layers.", nullptr},
        {"XFS whose realtime device is a loop file on btrfs",
         MadeUpSight({sda, {"7:1", kVirtual + "loop1", {{"loop/backing_file", "/srv/rt.img"}}, {}}},
                     {{"/srv/rt.img", {BTRFS_SUPER_MAGIC, "btrfs", "/dev/sdb", "rw", 0, 40}}}),
         {XFS_SUPER_MAGIC, "xfs", "/dev/sda", "rw,attr2,rtdev=/dev/loop1,noquota", 8, 0},
         "xfs on sda, realtime on loop1, a file on btrfs",
         "The file system lies in a file on btrfs, which copies on write.",
         nullptr},
        {"XFS with a realtime device on a disk",
         MadeUpSight({sda, sdb}, {}),
         {XFS_SUPER_MAGIC, "xfs", "/dev/sda", "rw,rtdev=/dev/sdb", 8, 0},
         "xfs on sda, realtime on sdb",
         nullptr,
         nullptr},
        {"a loop file on FUSE",
         MadeUpSight({{"7:0", kVirtual + "loop0", {{"loop/backing_file", "/net/disk.img"}}, {}}},
                     {{"/net/disk.img", {FUSE_SUPER_MAGIC, "fuse.sshfs", "host:", "rw", 0, 50}}}),
         ext4_on(7, 0), "ext4 on loop0, a file on fuse.sshfs", nullptr, "fuse.sshfs under loop0",
         Unproven::UnseenLoopFile},
        {"a loop file deleted",
         MadeUpSight(
             {{"7:0", kVirtual + "loop0", {{"loop/backing_file", "/srv/disk.img (deleted)"}}, {}}},
             {{"/srv/disk.img (deleted)", ext4_on(8, 0)}}),
         ext4_on(7, 0), "ext4 on loop0, a file out of reach", nullptr, "the file under loop0",
         Unproven::UnseenLoopFile},
        {"FUSE over a local directory on btrfs",
         MadeUpSight({}, {{"/srv/data", {BTRFS_SUPER_MAGIC, "btrfs", "/dev/sdb", "rw", 0, 40}}}),
         {FUSE_SUPER_MAGIC, "fuse", "/srv/data", "rw", 0, 51},
         "fuse over /srv/data, btrfs",
         "FUSE passes its files on to btrfs, which copies on write.",
         nullptr},
        {"FUSE over a local directory on ext4, still out of sight",
         MadeUpSight({sda}, {{"/srv/data", ext4_on(8, 0)}}),
         {FUSE_SUPER_MAGIC, "fuse.bindfs", "/srv/data", "rw", 0, 51},
         "fuse.bindfs over /srv/data, ext4 on sda",
         nullptr,
         "fuse.bindfs"},
        {"FUSE naming no local source",
         MadeUpSight({}, {}),
         {FUSE_SUPER_MAGIC, "fuse.sshfs", "host:/srv", "rw", 0, 52},
         "fuse.sshfs",
         nullptr,
         "fuse.sshfs"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const StorageJudgement judged = platform::judge_storage(c.file_system, c.sight);
        EXPECT_EQ(judged.chain, c.chain);
        // No refusal becomes an empty line, so the comparison below also fails on a refusal that
        // the row did not expect.
        const std::string line = judged.refusal ? purge::refusal_line(*judged.refusal) : "";
        EXPECT_EQ(line, c.refusal_line ? c.refusal_line : "");
        // The message has to fit on one row of at most 79 characters.
        EXPECT_LE(line.size(), 79u);
        // The same holds here: an empty string stands for nothing out of sight, so a layer
        // reported without cause fails the row.
        EXPECT_EQ(judged.unseen ? judged.unseen->where : "", c.unseen_where ? c.unseen_where : "");
        if (judged.unseen) {
            EXPECT_EQ(judged.unseen->why, c.why);
        }
    }
}

// A name too long for the row is cut, never the reason after it.
TEST(StorageChainTest, ALongFileSystemNameKeepsTheReasonOnTheRow) {
    // Longer than the 79 characters of the row by itself, so no wording around it could fit
    // without a cut.
    const std::string name(100, 'n');
    // Both of these layers put the file system's name in the middle of the sentence, with the
    // reason after it.
    for (const platform::StorageLayer layer :
         {platform::StorageLayer::LoopFile, platform::StorageLayer::FuseSource}) {
        const std::string line =
            purge::refusal_line({name, platform::StorageKind::SectorTranslation, layer});
        EXPECT_LE(line.size(), 79u) << line;
        // This ending takes 36 characters, which leaves at most 43 for the opening words and the
        // name. Cutting the finished line at its end would lose the reason, so the name must be
        // shortened first.
        EXPECT_TRUE(line.ends_with(", which lies on pmem in sector mode.")) << line;
    }
}

}  // namespace
