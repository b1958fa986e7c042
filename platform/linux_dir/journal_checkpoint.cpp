// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/journal_checkpoint.h"

#include <linux/magic.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>

#include <cerrno>

namespace platform {
namespace {

// Linux 5.14; the kernel's headers do not export ext4's own.
#ifndef EXT4_IOC_CHECKPOINT
#define EXT4_IOC_CHECKPOINT _IOW('f', 43, __u32)
#endif
constexpr __u32 kCheckpointZeroOut = 0x02;

JournalClearing clearing_failed(int error) {
    switch (error) {
        case ENODEV:
            return JournalClearing::NoJournal;
        case EPERM:
        case EACCES:
            return JournalClearing::NoCapability;
        case ENOTTY:
        case EOPNOTSUPP:
        case EINVAL:
            return JournalClearing::Unsupported;
        default:
            return JournalClearing::Failed;
    }
}

}  // namespace

JournalClearing clear_journal(int directory_fd, FileSeam& seam) {
    struct statfs fs {};
    if (::fstatfs(directory_fd, &fs) != 0) return JournalClearing::Failed;
    // XFS logs the directory blocks too, and offers no way to clear its log.
    if (fs.f_type == XFS_SUPER_MAGIC) return JournalClearing::Unsupported;
    if (fs.f_type != EXT4_SUPER_MAGIC) return JournalClearing::NoJournal;
    if (const int refused = seam.before_journal_clear()) return clearing_failed(refused);
    __u32 flags = kCheckpointZeroOut;
    if (::ioctl(directory_fd, EXT4_IOC_CHECKPOINT, &flags) == 0) return JournalClearing::Cleared;
    return clearing_failed(errno);
}

}  // namespace platform
