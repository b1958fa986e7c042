// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/private_delete.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace platform {
namespace {

// Names tried before giving up: a name taken, or a directory taken over.
constexpr int kAttempts = 8;

// Holds back every signal that could end the program while a file of the
// directory stands under a private name, so that no ending but one that
// cannot be caught leaves it there.
class SignalsDeferred {
  public:
    SignalsDeferred() {
        sigset_t all;
        ::sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &m_before);
    }
    ~SignalsDeferred() { ::sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;

  private:
    sigset_t m_before;
};

// A hidden name that nobody can know ahead.
std::string private_name() {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        random = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 32);
    }
    char name[32];
    std::snprintf(name, sizeof name, ".klento-%016llx", static_cast<unsigned long long>(random));
    return name;
}

HostFailure delete_failure(int error) {
    return error == EBUSY ? HostFailure::MountedOver : host_failure(error);
}

// What the delete needs to know of a directory.
struct DirectoryStatus {
    FileId id;
    bool users_own = false;
    // The group bits hold the mask of any access list, so they cover every
    // user and group that the list names.
    bool others_may_write = true;
    bool names_fixed = false;  // append-only or immutable: no name can go
    bool linked = true;        // not removed
};

std::optional<DirectoryStatus> directory_status(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0 || !S_ISDIR(sx.stx_mode)) {
        return std::nullopt;
    }
    constexpr uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    DirectoryStatus status;
    status.id = {sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino};
    status.users_own = sx.stx_uid == ::geteuid();
    status.others_may_write = !status.users_own || (sx.stx_mode & (S_IWGRP | S_IWOTH)) != 0;
    status.names_fixed = (sx.stx_attributes & sx.stx_attributes_mask & kFixed) != 0;
    status.linked = sx.stx_nlink > 0;
    return status;
}

// Renames to a name that nobody else can have made: without replacing, or
// plainly where the file system knows no such rename (EINVAL). The errno, or 0.
int rename_to_fresh_name(int from_directory, const char* from, int to_directory, const char* to) {
    if (::renameat2(from_directory, from, to_directory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    return ::renameat(from_directory, from, to_directory, to) == 0 ? 0 : errno;
}

}  // namespace

// A directory of the program's own in the directory: only its owner (and
// root) may change the names in it, and it is reached through its handle
// alone, so a rename of the directory itself changes nothing. Any directory
// of the user's that nobody else may write would serve as well, so that is
// what is checked of the one opened under the name just made. It is removed when the object goes,
// if its name still leads to it then (at worst another's empty directory exchanged in at that
// instant goes in its place, which whoever exchanged it could remove too).
class PrivateDirectory {
  public:
    enum class Outcome {
        Made,
        Failed,  // not made: error() says why
        // Each one made had another's in its place when opened (or the file
        // system gives it another owner), or the file system lets others
        // write it too.
        NotPrivate,
    };

    PrivateDirectory(int parent, const FileId& parent_id, FileSeam& seam) : m_parent(parent) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            m_name = private_name();
            if (::mkdirat(parent, m_name.c_str(), S_IRWXU) != 0) {
                m_error = errno;
                m_outcome = Outcome::Failed;
                if (m_error == EEXIST) continue;
                return;
            }
            seam.race_window(RaceWindow::PrivateDirectoryMade, m_name);
            m_fd =
                ::openat(parent, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const std::optional<DirectoryStatus> opened =
                m_fd >= 0 ? directory_status(m_fd) : std::nullopt;
            m_outcome = Outcome::NotPrivate;
            // The user's own, unless another's is there; the file system may keep no modes.
            if (opened && opened->users_own && opened->id.same_device(parent_id)) {
                m_id = opened->id;
                if (!opened->others_may_write) m_outcome = Outcome::Made;
                return;
            }
            if (m_fd >= 0) ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PrivateDirectory() {
        if (m_fd < 0) return;
        const std::optional<FileStat> named = stat_at(m_parent, m_name.c_str());
        if (named && named->id.same_inode(m_id)) {
            static_cast<void>(::unlinkat(m_parent, m_name.c_str(), AT_REMOVEDIR));
        }
        ::close(m_fd);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // Whether it is still the user's own, linked, and written by nobody
    // else, as its handle tells: its mode or owner may have been changed,
    // or it may have been removed, since it was made.
    bool still_private() const {
        const std::optional<DirectoryStatus> now = directory_status(m_fd);
        return now && now->linked && now->users_own && !now->others_may_write &&
               now->id.same_inode(m_id);
    }

    Outcome outcome() const { return m_outcome; }
    const FileId& id() const { return m_id; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }

  private:
    int m_parent;
    int m_fd = -1;
    FileId m_id;
    std::string m_name;
    Outcome m_outcome = Outcome::Failed;
    int m_error = 0;
};

namespace {

// The other file found in the private directory goes back under the name,
// or where that was taken meanwhile, beside it under a fresh hidden name.
void give_back(const PrivateDirectory& taken_to, const char* inner, int directory,
               const char* name) {
    if (::renameat2(taken_to.fd(), inner, directory, name, RENAME_NOREPLACE) == 0) return;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int error =
            rename_to_fresh_name(taken_to.fd(), inner, directory, private_name().c_str());
        if (error != EEXIST) return;
    }
}

// Where no private directory serves: only a directory whose names nobody
// else may change has the name just checked deleted as it stands.
std::optional<HostFailure> delete_as_it_stands(int directory, const char* name,
                                               const DirectoryStatus& status,
                                               std::optional<HostFailure> no_directory) {
    if (status.others_may_write) return no_directory;
    return ::unlinkat(directory, name, 0) == 0 ? std::nullopt
                                               : std::optional(delete_failure(errno));
}

// Takes the file of the name into the private directory, and deletes it
// there once the name there holds the held file.
std::optional<HostFailure> take_and_delete(const PrivateDirectory& taken_to, int directory,
                                           const char* name, const FileId& held, FileSeam& seam) {
    // Under its own name in there, so that what a kill leaves there says what it was.
    if (const int error = rename_to_fresh_name(directory, name, taken_to.fd(), name)) {
        return delete_failure(error);
    }
    seam.race_window(RaceWindow::FileTaken, taken_to.name());
    const std::optional<FileStat> taken = stat_at(taken_to.fd(), name);
    if (!taken || !taken->id.same_inode(held)) {
        give_back(taken_to, name, directory, name);
        return HostFailure::Changed;
    }
    if (::unlinkat(taken_to.fd(), name, 0) != 0) {
        const int error = errno;
        give_back(taken_to, name, directory, name);
        return delete_failure(error);
    }
    return std::nullopt;
}

// The run's directory, for the handler of an ending signal: written while
// `standing` is false, read only while it is true. One run's at a time.
struct KeptForSignal {
    std::atomic<bool> standing{false};
    int parent = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char name[32] = {};
};
KeptForSignal g_kept_for_signal;
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void remove_kept_private_directory() {
    if (!g_kept_for_signal.standing.exchange(false)) return;
    struct stat named {};
    if (::fstatat(g_kept_for_signal.parent, g_kept_for_signal.name, &named, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        named.st_dev == g_kept_for_signal.device && named.st_ino == g_kept_for_signal.inode) {
        ::unlinkat(g_kept_for_signal.parent, g_kept_for_signal.name, AT_REMOVEDIR);
    }
}

PrivateDeletes::PrivateDeletes(int directory, FileSeam& seam)
    : m_directory(directory), m_seam(seam) {}

PrivateDeletes::~PrivateDeletes() {
    end_run();
}

void PrivateDeletes::end_run() {
    m_in_run = false;
    const SignalsDeferred deferred;
    drop_kept();
}

const std::string* PrivateDeletes::kept_name() const {
    return m_kept && m_kept->outcome() == PrivateDirectory::Outcome::Made ? &m_kept->name()
                                                                          : nullptr;
}

void PrivateDeletes::drop_kept() {
    if (!m_kept) return;
    if (m_known_to_handler) g_kept_for_signal.standing = false;
    m_known_to_handler = false;
    m_kept.reset();
}

PrivateDirectory& PrivateDeletes::make_kept(const FileId& directory_id) {
    drop_kept();
    m_kept = std::make_unique<PrivateDirectory>(m_directory, directory_id, m_seam);
    const std::string& name = m_kept->name();
    if (m_kept->outcome() == PrivateDirectory::Outcome::Made && !g_kept_for_signal.standing &&
        name.size() < sizeof g_kept_for_signal.name) {
        g_kept_for_signal.parent = m_directory;
        g_kept_for_signal.device = ::makedev(m_kept->id().device_major, m_kept->id().device_minor);
        g_kept_for_signal.inode = m_kept->id().inode;
        std::memcpy(g_kept_for_signal.name, name.c_str(), name.size() + 1);
        g_kept_for_signal.standing = true;
        m_known_to_handler = true;
    }
    return *m_kept;
}

std::optional<HostFailure> PrivateDeletes::delete_held_name(const std::string& host_name,
                                                            const FileId& held) {
    const char* name = host_name.c_str();
    const SignalsDeferred deferred;
    // The run's directory, still private, serves as it is: what a change of
    // the directory meanwhile would refuse, the rename into it refuses too.
    if (m_in_run && m_kept && m_kept->outcome() == PrivateDirectory::Outcome::Made &&
        m_kept->still_private()) {
        return take_and_delete(*m_kept, m_directory, name, held, m_seam);
    }
    const std::optional<DirectoryStatus> status = directory_status(m_directory);
    if (!status) return HostFailure::Gone;
    // A directory made there could not be removed again.
    if (status->names_fixed) return HostFailure::Refused;
    std::optional<PrivateDirectory> own;
    if (!m_in_run) own.emplace(m_directory, status->id, m_seam);
    const PrivateDirectory& taken_to = own ? *own : make_kept(status->id);
    switch (taken_to.outcome()) {
        case PrivateDirectory::Outcome::Made:
            break;
        case PrivateDirectory::Outcome::Failed:
            return delete_as_it_stands(m_directory, name, *status,
                                       delete_failure(taken_to.error()));
        case PrivateDirectory::Outcome::NotPrivate:
            return delete_as_it_stands(m_directory, name, *status, HostFailure::NoPrivateDirectory);
    }
    return take_and_delete(taken_to, m_directory, name, held, m_seam);
}

}  // namespace platform
