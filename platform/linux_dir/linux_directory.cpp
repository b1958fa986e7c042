// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/linux_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux_dir/delete_rights.h"
#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/held_fd.h"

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

// A descriptor opened with O_NONBLOCK (so that a FIFO swapped in under the
// name cannot hang the open), made to block from now on.
bool make_blocking(int fd) {
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

}  // namespace

HostFailure host_failure(int error) {
    switch (error) {
        case ENOENT:
            return HostFailure::Gone;
        case EACCES:
            return HostFailure::Permission;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return HostFailure::NoSpace;
        case EIO:
            return HostFailure::IoError;
        case ETXTBSY:
            return HostFailure::ProgramRunning;
        default:
            return HostFailure::Refused;
    }
}

LinuxDirectory::LinuxDirectory(const std::string& host_directory, FileSeam& seam)
    : m_fd(::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_seam(seam),
      m_user(::geteuid()),
      m_deletes(m_fd, seam) {
    if (const std::optional<FileStat> st = stat_at(m_fd, "")) m_device = st->id;
    m_mount = mount_place(m_fd);
    if (char* absolute = ::realpath(host_directory.c_str(), nullptr)) {
        m_absolute_path = absolute;
        std::free(absolute);
    }
}

LinuxDirectory::~LinuxDirectory() {
    m_deletes.end_run();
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
    const std::string* own_private = m_deletes.kept_name();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (own_private != nullptr && name == *own_private) continue;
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

bool LinuxDirectory::read_only(const std::string& host_name, const FileStat& st,
                               bool read_only_mount) const {
    if (read_only_mount) return true;
    const bool by_mode = m_user == 0 || m_user == st.owner;
    return refusal(by_mode ? Asked::AttributeOfOwner : Asked::Attribute,
                   {st, st.id, Remake::Told, &host_name})
        .has_value();
}

HostResult<Opened> LinuxDirectory::open_entry(const std::string& name, const FileId& id,
                                              int access_flags, Use use, RaceWindow window,
                                              Asked asked) {
    using Result = HostResult<Opened>;
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    const int flags = access_flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    m_seam.race_window(window, name);
    const int fd = ::openat(m_fd, name.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        return Result::failure(host_failure(error), error);
    }
    HeldFd held(fd);
    const std::optional<FileStat> opened = stat_at(fd, "", Generation::Read);
    if (!opened || (use == Use::Transfer && !make_blocking(fd))) {
        return Result::failure(HostFailure::Changed);
    }
    // A look's own checks need its extents: the caller asks them.
    if (asked != Asked::Looked) {
        if (const std::optional<HostFailure> refused = refusal(asked, {*opened, id})) {
            return Result::failure(*refused);
        }
    }
    return Result::success(Opened{held.release(), *opened});
}

HostResult<Opened> LinuxDirectory::open_for_reading(const std::string& name, const FileId& id) {
    return open_entry(name, id, O_RDONLY, Use::Transfer, RaceWindow::BeforeReadOpen,
                      Asked::ReopenedForReading);
}

HostResult<Opened> LinuxDirectory::open_for_writing(const std::string& name, const FileId& id,
                                                    int access_flags) {
    using Result = HostResult<Opened>;
    const Result looked =
        open_entry(name, id, O_RDONLY, Use::Look, RaceWindow::BeforeLook, Asked::Looked);
    if (!looked.ok()) return looked;
    const HeldFd held_look(looked.value().fd);
    const Opened& look = looked.value();
    // One extent map serves the checks and, after the commit, the comparison
    // of where the data lies.
    std::optional<std::vector<Extent>> extents = read_extents(look.fd);
    const Question question{look.st, id, Remake::Told, nullptr, look.fd, &extents};
    if (const std::optional<HostFailure> refused = refusal(Asked::Looked, question)) {
        return Result::failure(*refused);
    }
    const Result opened = open_entry(name, id, access_flags, Use::Transfer,
                                     RaceWindow::BeforeWriteOpen, Asked::ReopenedForWriting);
    if (!opened.ok()) return opened;
    return Result::success(Opened{opened.value().fd, opened.value().st, std::move(extents)});
}

HostResult<Opened> LinuxDirectory::open_link(const std::string& name) {
    using Result = HostResult<Opened>;
    m_seam.race_window(RaceWindow::BeforeLinkOpen, name);
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return Result::failure(std::nullopt, error);
    }
    const std::optional<FileStat> opened = stat_at(fd, "");
    if (!opened || !S_ISREG(opened->mode) || !make_blocking(fd)) {
        ::close(fd);
        return Result::failure(std::nullopt);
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

std::optional<HostFailure> LinuxDirectory::delete_name(const std::string& name, const FileId& id,
                                                       std::optional<HostFailure> listed) {
    m_seam.race_window(RaceWindow::BeforeDeleteHold, name);
    const HeldFd held(::openat(m_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held.get() < 0) return host_failure(errno);
    const std::optional<FileStat> st = stat_at(held.get(), "");
    if (!st) return HostFailure::Changed;
    // A handle of O_PATH cannot be asked for the inode's generation, which
    // the given identity may hold: the rest of the identity must agree.
    FileId seen = id;
    seen.generation = st->id.generation;
    std::optional<HostFailure> refused = listed;
    if (!refused) refused = refusal(Asked::HeldForDeleting, {*st, seen});
    // A name that leads to another file may have had it mounted over it.
    if (refused == HostFailure::Changed && S_ISREG(st->mode) &&
        mounted_over_name(Opened{held.get(), *st})) {
        return HostFailure::MountedOver;
    }
    if (refused) return refused;
    m_seam.race_window(RaceWindow::BeforeDelete, name);
    if (const std::optional<HostFailure> failed = m_deletes.delete_held_name(name, st->id)) {
        return failed;
    }
    // A name given to it meanwhile, elsewhere, keeps the file.
    if (!lost_every_name(held.get())) return HostFailure::KeptByAnotherName;
    return std::nullopt;
}

const std::string& LinuxDirectory::proc_swaps() const {
    if (!m_proc_swaps) m_proc_swaps = read_proc_swaps();
    return *m_proc_swaps;
}

const StorageJudgement& LinuxDirectory::storage() const {
    if (!m_storage) {
        m_storage = m_fd < 0 ? StorageJudgement{} : judge_directory_storage(m_fd);
    }
    return *m_storage;
}

}  // namespace platform
