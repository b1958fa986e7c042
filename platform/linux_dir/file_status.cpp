// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/file_status.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<FileStat> stat_at(int fd, const char* name, Generation generation) {
    struct statx sx;
    // An identity is asked of the file system itself, not of what a FUSE or
    // network client last heard of it.
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0) |
                      (generation == Generation::Read ? AT_STATX_FORCE_SYNC : 0);
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    const statx_timestamp& time = born ? sx.stx_btime : sx.stx_ctime;
    FileStat st{sx.stx_mode,
                static_cast<int64_t>(sx.stx_size),
                sx.stx_mtime.tv_sec,
                sx.stx_nlink,
                sx.stx_uid,
                (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
                {sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, time.tv_sec, time.tv_nsec},
                (sx.stx_attributes & STATX_ATTR_APPEND) != 0};
    if (born || generation == Generation::Skip || !S_ISREG(st.mode)) return st;
    // Until the generation is read, only a change time finer than seconds tells.
    if (time.tv_nsec == 0) st.remake = Remake::UntoldWithinSecond;
    if (*name == '\0') {
        unsigned int version = 0;
        if (::ioctl(fd, FS_IOC_GETVERSION, &version) == 0 && version != 0) {
            st.id.generation = version;
            st.remake = Remake::Told;
        }
        return st;
    }
    // Status and generation both from one descriptor, so that they are of one file.
    const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return st;
    const std::optional<FileStat> opened = stat_at(file, "", Generation::Read);
    ::close(file);
    return opened ? opened : st;
}

}  // namespace platform
