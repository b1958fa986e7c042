// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/linux_dir/journal_copies.h"
#include "platform/machine.h"
#include "purge/reasons.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::classify_storage;

// Checks the judgement on whether overwriting a file in a directory can reach the data it had
// stored. Two tables give magic numbers, type names and mount options straight to the classifiers,
// without touching a disk. The later tests open real directories, files and disk images and pass
// the descriptors to the functions that question them. For directories the result is also followed
// through DosFiles into a Machine, whose Windows check gives 04h for refused storage and otherwise
// the host's own answer. Where a directory, a tool or a suitable temporary directory is lacking,
// the cases that need it are left out.
struct Verdict {
    long magic;
    const char* type;
    const char* super_options;
    const char* refused_as;  // nullptr: not refused
};

TEST(StorageTest, FileSystemsWhereAnOverwriteCannotReachTheStoredData) {
    // Ext3 and ext4 share one magic number, so the name in the refusal has to come from the type,
    // and the options alone decide whether there is one. For btrfs it is the other way round: with
    // an empty type, the number must still give the name.
    const Verdict kCases[] = {
        {EXT4_SUPER_MAGIC, "ext4", "rw,errors=remount-ro", nullptr},
        {EXT4_SUPER_MAGIC, "ext4", "rw,data=ordered", nullptr},
        {EXT4_SUPER_MAGIC, "ext4", "rw,data=journal", "ext4"},
        {EXT4_SUPER_MAGIC, "ext3", "rw,data=journal,errors=continue", "ext3"},
        {EXT4_SUPER_MAGIC, "ext4", "rw,data=journaled", nullptr},  // an option is a whole word
        {XFS_SUPER_MAGIC, "xfs", "rw", nullptr},
        {TMPFS_MAGIC, "tmpfs", "rw", nullptr},
        {NFS_SUPER_MAGIC, "nfs4", "rw", nullptr},         // not refused on a guess
        {FUSE_SUPER_MAGIC, "fuse.sshfs", "rw", nullptr},  // nor this
        {BTRFS_SUPER_MAGIC, "btrfs", "rw", "btrfs"},
        {BTRFS_SUPER_MAGIC, "", "", "btrfs"},  // known by its number when the mount is not found
        {platform::magic::kBcachefs, "bcachefs", "rw", "bcachefs"},
        {platform::magic::kZfs, "zfs", "rw", "zfs"},
        {NILFS_SUPER_MAGIC, "nilfs2", "rw", "nilfs2"},
        {F2FS_SUPER_MAGIC, "f2fs", "rw", "f2fs"},
        {OVERLAYFS_SUPER_MAGIC, "overlay", "rw,lowerdir=/a", "overlay"},
        {PROC_SUPER_MAGIC, "proc", "rw", "proc"},
        {SYSFS_MAGIC, "sysfs", "rw", "sysfs"},
        {CGROUP2_SUPER_MAGIC, "cgroup2", "rw", "cgroup2"},
        {TRACEFS_MAGIC, "tracefs", "rw", "tracefs"},
    };
    for (const Verdict& c : kCases) {
        // Several rows share a type, so the options are needed to tell which row failed.
        SCOPED_TRACE(std::string(c.type) + " " + c.super_options);
        const auto refusal = classify_storage(c.magic, c.type, c.super_options);
        if (c.refused_as == nullptr) {
            // The message is evaluated only when the expectation fails, which is when a refusal
            // exists, so an empty optional is not dereferenced here.
            EXPECT_FALSE(refusal.has_value()) << purge::refusal_line(*refusal);
            continue;
        }
        // ASSERT leaves the test at once, because the lines below dereference the refusal.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->file_system, c.refused_as);
        // Named at the start of the one line that says why, which fits the row.
        EXPECT_EQ(purge::refusal_line(*refusal).rfind(c.refused_as, 0), 0u)
            << purge::refusal_line(*refusal);
        EXPECT_LE(purge::refusal_line(*refusal).size(), 80u) << purge::refusal_line(*refusal);
    }
}

// Storage that decides itself where the data goes is named, not refused;
// what the kernel places on its own devices is not named.
TEST(StorageTest, FileSystemsThatKeepThePlacementOutOfSight) {
    struct Case {
        long magic;
        const char* type;
        const char* named;  // nullptr: the placement can be seen
    } const kCases[] = {
        {FUSE_SUPER_MAGIC, "fuse.sshfs", "fuse.sshfs"},
        {FUSE_SUPER_MAGIC, "fuseblk", "fuseblk"},  // NTFS or exFAT through FUSE
        {FUSE_SUPER_MAGIC, "virtiofs", "virtiofs"},
        {FUSE_SUPER_MAGIC, "", "fuse"},  // known by its number when the mount is not found
        {NFS_SUPER_MAGIC, "nfs4", "nfs4"},
        {CIFS_SUPER_MAGIC, "cifs", "cifs"},
        {SMB2_SUPER_MAGIC, "smb3", "smb3"},
        {V9FS_MAGIC, "9p", "9p"},
        {CEPH_SUPER_MAGIC, "ceph", "ceph"},
        {AFS_FS_MAGIC, "afs", "afs"},
        {EXT4_SUPER_MAGIC, "ext4", nullptr},
        {XFS_SUPER_MAGIC, "xfs", nullptr},
        {TMPFS_MAGIC, "tmpfs", nullptr},
        {MSDOS_SUPER_MAGIC, "vfat", nullptr},
        {BTRFS_SUPER_MAGIC, "btrfs", nullptr},  // refused instead
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        const std::optional<std::string> named = platform::classify_placement(c.magic, c.type);
        if (c.named == nullptr) {
            EXPECT_FALSE(named.has_value()) << *named;
            continue;
        }
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(*named, c.named);
        // The two answers exclude each other: storage named for its hidden placement must not be
        // refused as well. Btrfs is the opposite case, refused in the first table and unnamed in
        // this one.
        EXPECT_FALSE(classify_storage(c.magic, c.type, "rw").has_value()) << "not refused";
    }
}

// Only the directory handles are asked: nothing there is opened for writing.
TEST(StorageTest, KernelDirectoriesAreRefusedAndTheMachineSaysSo) {
    struct Directory {
        const char* path;
        const char* file_system;
    } const kDirectories[] = {
        {"/proc/sys/net/ipv4", "proc"},
        {"/proc", "proc"},
        {"/sys", "sysfs"},
        {"/sys/kernel", "sysfs"},
    };
    for (const Directory& d : kDirectories) {
        SCOPED_TRACE(d.path);
        // O_DIRECTORY makes the open fail on anything but a directory, so the descriptor asked
        // about is the directory itself.
        const int fd = ::open(d.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A system may lack one of these paths or forbid opening it; the others are still checked.
        if (fd < 0) continue;
        // The refusal is kept as a value, so the descriptor can be closed before the assertion,
        // which might leave the test.
        const auto refusal = platform::storage_refusal(fd);
        ::close(fd);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->file_system, d.file_system);

        platform::DosFiles files(d.path);
        platform::headless::HeadlessHost host;
        // Declared after the host and the files it is given, the machine is destroyed before them.
        platform::Machine machine(host, files, platform::Adapter::Vga, "");
        // The host has been given no answer here, and the next test shows that such a host yields
        // 00h, so the 04h can only come from the directory.
        EXPECT_EQ(machine.windows_enhanced_mode_check(), 0x04);
    }
}

TEST(StorageTest, AnOrdinaryDirectoryGetsTheHostsAnswer) {
    const test_support::TempDir dir;
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto refusal = platform::storage_refusal(fd);
    ::close(fd);
    // The temporary directory may itself lie on refused storage, such as overlay in a container.
    // The 00h and 03h below hold only without a refusal, so the test stops here.
    if (refusal) GTEST_SKIP() << "the temporary directory is on " << purge::refusal_line(*refusal);
    EXPECT_FALSE(platform::DosFiles(dir.path().string()).unseen_placement().has_value());

    platform::DosFiles files(dir.path().string());
    platform::headless::HeadlessHost host;
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    EXPECT_EQ(machine.windows_enhanced_mode_check(), 0x00);
    // Set after the machine was built and asked once: the second check must put the question to
    // the host again, not repeat a kept answer.
    host.set_windows_answer(0x03);
    EXPECT_EQ(machine.windows_enhanced_mode_check(), 0x03);
}

TEST(StorageTest, AFileOfItsOwnSharesNoBlocks) {
    const test_support::TempDir dir;
    // Large enough to need several blocks: at 4096 bytes each, 100000 bytes take 25.
    dir.write_file("A.DAT", std::string(100000, 'a'));
    const int fd = ::open((dir / "A.DAT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Only a definite Shared fails. Any other result passes, so the test does not depend on how
    // much the file system tells about its extents.
    EXPECT_NE(platform::block_sharing(platform::read_extents(fd)), platform::BlockSharing::Shared);
    ::close(fd);
}

// Data journalling set as the superblock's default, which no mount option
// shows: only a journal and the data mode itself count.
TEST(StorageTest, TheSuperblockSaysWhetherDataIsJournalledByDefault) {
    struct Case {
        const char* label;
        const char* make;  // run with the image's name appended; "" for zeros
        const char* tune;  // likewise; "" for none
        bool journalled;
    } const kCases[] = {
        {"ext4 as made", "mkfs.ext4 -q -F", "", false},
        {"ext4 journal_data", "mkfs.ext4 -q -F", "tune2fs -o journal_data", true},
        {"ext3 journal_data", "mkfs.ext3 -q -F", "tune2fs -o journal_data", true},
        {"ext4 journal_data_ordered", "mkfs.ext4 -q -F", "tune2fs -o journal_data_ordered", false},
        {"ext4 journal_data_writeback", "mkfs.ext4 -q -F", "tune2fs -o journal_data_writeback",
         false},
        {"ext4 without a journal", "mkfs.ext4 -q -F -O ^has_journal", "tune2fs -o journal_data",
         false},
        {"ext2", "mkfs.ext2 -q -F", "tune2fs -o journal_data", false},
        {"not a file system", "", "", false},
    };
    const test_support::TempDir dir;
    const std::filesystem::path image = dir / "disk.img";
    // Runs a tool on the image, with the path quoted for the shell and the output dropped. Only
    // exit status 0 counts as success, so a tool that is not installed gives false like one that
    // failed.
    const auto run = [&](const std::string& command) {
        const std::string line = command + " '" + image.string() + "' >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a new file. Otherwise the last one, which runs no tool, would find
        // the superblock that the ext2 case left.
        std::filesystem::remove(image);
        std::ofstream(image).close();
        // Growing the empty file to 16 MiB fills it with zeros, which is all that the case without
        // a file system reads.
        std::filesystem::resize_file(image, 16 * 1024 * 1024);
        // The file system must exist before its defaults can be tuned, and a failed mkfs keeps
        // tune2fs from running.
        if ((*c.make != '\0' && !run(c.make)) || (*c.tune != '\0' && !run(c.tune))) {
            std::cerr << "skipped " << c.label << ": mkfs or tune2fs failed\n";
            // GTEST_SKIP would return from the whole test; going on keeps the remaining cases.
            continue;
        }
        const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // EXPECT rather than ASSERT, so that the descriptor is closed after a mismatch too.
        EXPECT_EQ(platform::superblock_journals_data(fd), c.journalled);
        ::close(fd);
    }
}

}  // namespace
