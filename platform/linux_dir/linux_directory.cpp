// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/linux_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux_dir/delete_rights.h"
#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/held_fd.h"
#include "platform/linux_dir/journal_copies.h"
#include "platform/linux_dir/private_delete.h"

namespace platform {
namespace {

// Whether the held file has no name left. A FUSE file system may keep the
// link count it last told, so it is asked afresh; one that no longer knows
// the file has deleted it.
bool lost_every_name(int held) {
    struct statx sx;
    if (::statx(held, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &sx) != 0) {
        return errno == ENOENT || errno == ESTALE;
    }
    return sx.stx_nlink == 0;
}

// Why the journal's copies of the open file's contents rule out a purge.
std::optional<FailureReason> journal_copy_refusal(
    int fd, const std::optional<std::vector<Extent>>& extents) {
    switch (journal_copy(fd, extents)) {
        case JournalCopy::None:
            return std::nullopt;
        case JournalCopy::JournalledData:
            return FailureReason::JournalledData;
        case JournalCopy::InlineData:
            return FailureReason::InlineData;
    }
    return std::nullopt;
}

// A descriptor opened with O_NONBLOCK (so that a FIFO swapped in under the
// name cannot hang the open), made to block from now on.
bool make_blocking(int fd) {
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

}  // namespace

FailureReason host_reason(int error) {
    switch (error) {
        case ENOENT:
            return FailureReason::Gone;
        case EACCES:
            return FailureReason::Permission;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FailureReason::NoSpace;
        case EIO:
            return FailureReason::IoError;
        case ETXTBSY:
            return FailureReason::ProgramRunning;
        default:
            return FailureReason::Refused;
    }
}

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

LinuxDirectory::LinuxDirectory(const std::string& host_directory, FileSeam& seam)
    : m_fd(::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_seam(seam),
      m_user(::geteuid()) {
    if (const std::optional<FileStat> st = stat_at(m_fd, "")) m_device = st->id;
    m_mount = mount_place(m_fd);
    if (char* absolute = ::realpath(host_directory.c_str(), nullptr)) {
        m_absolute_path = absolute;
        std::free(absolute);
    }
}

LinuxDirectory::~LinuxDirectory() {
    if (m_fd >= 0) ::close(m_fd);
}

void LinuxDirectory::for_each_entry(
    const std::function<bool(std::string_view, mode_t)>& visit) const {
    // A descriptor of its own, so that reading never moves another's offset.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        mode_t type = DTTOIF(entry->d_type);
        if (entry->d_type == DT_UNKNOWN) {
            const std::optional<FileStat> st = stat_at(m_fd, entry->d_name);
            type = st ? st->mode & S_IFMT : 0;
        }
        if (!visit(name, type)) break;
    }
    ::closedir(dir);
}

std::vector<std::string> LinuxDirectory::shown_names(std::vector<bool>* directories) const {
    std::vector<std::string> host_names;
    for_each_entry([&](const std::string_view name, mode_t type) {
        if (!S_ISREG(type) && !S_ISDIR(type)) return true;
        host_names.emplace_back(name);
        if (directories != nullptr) directories->push_back(S_ISDIR(type));
        return true;
    });
    return host_names;
}

std::optional<FileStat> LinuxDirectory::status(const std::string& name,
                                               Generation generation) const {
    return stat_at(m_fd, name.c_str(), generation);
}

bool LinuxDirectory::read_only_mount() const {
    struct statvfs mount {};
    return ::fstatvfs(m_fd, &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0;
}

std::optional<FailureReason> LinuxDirectory::write_refusal(const std::string& host_name,
                                                           const FileStat& st) const {
    if ((st.mode & S_IWUSR) == 0) return FailureReason::WriteBitClear;
    if (st.immutable) return FailureReason::Immutable;
    if (st.append_only) return FailureReason::AppendOnly;
    if (::faccessat(m_fd, host_name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return host_reason(errno);
    }
    return std::nullopt;
}

std::optional<FailureReason> LinuxDirectory::delete_refusal(const FileStat& st) const {
    return platform::delete_refusal(m_fd, st);
}

bool LinuxDirectory::read_only(const std::string& host_name, const FileStat& st,
                               bool read_only_mount) const {
    if ((st.mode & S_IWUSR) == 0 || st.immutable || st.append_only || read_only_mount) return true;
    if (m_user == 0 || m_user == st.owner) return false;
    return write_refusal(host_name, st).has_value();
}

HostResult<Opened> LinuxDirectory::open_entry(const std::string& name, const FileId& id,
                                              int access_flags, Use use) {
    using Result = HostResult<Opened>;
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    const int flags = access_flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    m_seam.before_open(name);
    const int fd = ::openat(m_fd, name.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        return Result::failure(host_reason(error), error);
    }
    const std::optional<FileStat> opened = stat_at(fd, "", Generation::Read);
    if (!opened || !S_ISREG(opened->mode) || opened->id != id ||
        (use == Use::Transfer && !make_blocking(fd))) {
        ::close(fd);
        return Result::failure(FailureReason::Changed);
    }
    if ((access_flags & O_ACCMODE) != O_RDONLY && (opened->mode & S_IWUSR) == 0) {
        ::close(fd);
        return Result::failure(FailureReason::WriteBitClear);
    }
    return Result::success(Opened{fd, *opened});
}

HostResult<Opened> LinuxDirectory::open_for_writing(const std::string& name, const FileId& id,
                                                    int access_flags) {
    using Result = HostResult<Opened>;
    const Result looked = open_entry(name, id, O_RDONLY, Use::Look);
    if (!looked.ok()) return looked;
    const HeldFd held_look(looked.value->fd);
    const Opened& look = *looked.value;
    // One extent map serves the checks and, after the commit, the comparison
    // of where the data lies.
    std::optional<std::vector<Extent>> extents = read_extents(look.fd);
    std::optional<FailureReason> refusal;
    if (look.st.links > 1) {
        refusal = FailureReason::OtherNames;
    } else if (mounted_over_name(look)) {
        refusal = FailureReason::MountedOver;
    } else if (block_sharing(extents) == BlockSharing::Shared) {
        refusal = FailureReason::SharedBlocks;
    } else if (active_swap_file(look.st)) {
        refusal = FailureReason::SwapFile;
    } else {
        refusal = journal_copy_refusal(look.fd, extents);
    }
    if (refusal) return Result::failure(*refusal);
    Result opened = open_entry(name, id, access_flags);
    if (!opened.ok()) return opened;
    // A name linked meanwhile counts as much as one that was there.
    if (opened.value->st.links > 1) {
        ::close(opened.value->fd);
        return Result::failure(FailureReason::OtherNames);
    }
    return Result::success(Opened{opened.value->fd, opened.value->st, std::move(extents)});
}

HostResult<Opened> LinuxDirectory::open_link(const std::string& name) {
    using Result = HostResult<Opened>;
    m_seam.before_open(name);
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return Result::failure(FailureReason::None, error);
    }
    const std::optional<FileStat> opened = stat_at(fd, "");
    if (!opened || !S_ISREG(opened->mode) || !make_blocking(fd)) {
        ::close(fd);
        return Result::failure(FailureReason::None);
    }
    return Result::success(Opened{fd, *opened});
}

std::optional<LinuxDirectory::MountPlace> LinuxDirectory::mount_place(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return std::nullopt;
    MountPlace place;
    if ((sx.stx_mask & STATX_MNT_ID) != 0) place.mount_id = sx.stx_mnt_id;
    place.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return place;
}

// A file mounted over its name (a bind mount of one file) is another
// file than the directory holds, from wherever it comes: on another
// device, or on the same one through a mount of its own.
bool LinuxDirectory::mounted_over_name(const Opened& file) const {
    if (!file.st.id.same_device(m_device)) return true;
    const std::optional<MountPlace> place = mount_place(file.fd);
    if (!place || place->mount_root) return true;
    return m_mount && place->mount_id && m_mount->mount_id &&
           *place->mount_id != *m_mount->mount_id;
}

std::optional<FailureReason> LinuxDirectory::delete_name(const std::string& name, const FileId& id,
                                                         std::optional<FailureReason> refusal) {
    const HeldFd held(::openat(m_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held.get() < 0) return host_reason(errno);
    const std::optional<FileStat> st = stat_at(held.get(), "");
    if (!st) return FailureReason::Changed;
    // A handle of O_PATH cannot be asked for the inode's generation, which
    // the given identity may hold: the rest of the identity must agree.
    FileId expected = id;
    expected.generation = st->id.generation;
    if (!refusal && st->id != expected) refusal = FailureReason::Changed;
    // A name that leads to another file may have had it mounted over it.
    if (refusal == FailureReason::Changed && S_ISREG(st->mode) &&
        mounted_over_name(Opened{held.get(), *st})) {
        return FailureReason::MountedOver;
    }
    if (refusal) return refusal;
    m_seam.before_delete(name);
    if (const std::optional<FailureReason> failed = delete_held_name(m_fd, name, st->id, m_seam)) {
        return failed;
    }
    // A name given to it meanwhile, elsewhere, keeps the file.
    if (!lost_every_name(held.get())) return FailureReason::KeptByAnotherName;
    return std::nullopt;
}

const StorageJudgement& LinuxDirectory::storage() const {
    if (!m_storage) {
        m_storage = m_fd < 0 ? StorageJudgement{} : judge_directory_storage(m_fd);
    }
    return *m_storage;
}

}  // namespace platform
