// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/host_text.h"
#include "platform/journal_copies.h"
#include "platform/short_names.h"

namespace platform {
namespace {

constexpr uint16_t kFirstHandle = 5;
// DOS's default of 20 handles less the five standard devices.
constexpr std::size_t kHandleCount = 15;
constexpr int64_t kLargestDosSize = 0xFFFFFFFF;
constexpr std::size_t kDirectoryMax = 63;
constexpr uint8_t kWriteOnly = 1;
constexpr uint8_t kReadOnlyAccess = 0;

// A file's identity: device and inode, and its birth time, since a deleted
// file's inode number is soon given to the next new file. Where the file
// system keeps no birth time, the change time stands in for it: a file made
// anew has a new one (to the file system's granularity), and so has a file
// whose data or names were changed. Within the same second, only the inode's
// generation, which the file system renews each time it reuses the inode,
// tells a file made again from the one that was there.
struct FileId {
    uint32_t device_major = 0;
    uint32_t device_minor = 0;
    uint64_t inode = 0;
    int64_t time_seconds = 0;
    uint32_t time_nanoseconds = 0;
    uint32_t generation = 0;  // 0 where born, or where it cannot be read
    bool operator==(const FileId&) const = default;
    bool same_device(const FileId& other) const {
        return device_major == other.device_major && device_minor == other.device_minor;
    }
    bool same_inode(const FileId& other) const {
        return same_device(other) && inode == other.inode;
    }
};

struct FileStat {
    mode_t mode = 0;
    int64_t size = 0;
    time_t mtime = 0;
    uint32_t links = 0;
    uid_t owner = 0;
    bool immutable = false;
    FileId id;
};

// Whether a status is to hold the generation of a file without birth time:
// it is asked of an open file, so only the statuses that are compared as
// identities read it.
enum class Generation { Skip, Read };

// The entry itself, never what a link points to; name "" for the descriptor.
std::optional<FileStat> stat_at(int fd, const char* name,
                                Generation generation = Generation::Skip) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    const statx_timestamp& time = born ? sx.stx_btime : sx.stx_ctime;
    FileStat st{sx.stx_mode,
                static_cast<int64_t>(sx.stx_size),
                sx.stx_mtime.tv_sec,
                sx.stx_nlink,
                sx.stx_uid,
                (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
                {sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, time.tv_sec, time.tv_nsec}};
    if (born || generation == Generation::Skip || !S_ISREG(st.mode)) return st;
    if (*name == '\0') {
        unsigned int version = 0;
        if (::ioctl(fd, FS_IOC_GETVERSION, &version) == 0) st.id.generation = version;
        return st;
    }
    // Status and generation both from one descriptor, so that they are of one file.
    const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return st;
    const std::optional<FileStat> opened = stat_at(file, "", Generation::Read);
    ::close(file);
    return opened ? opened : st;
}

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
std::optional<FailureReason> journal_copy_refusal(int fd) {
    switch (journal_copy(fd)) {
        case JournalCopy::None:
            return std::nullopt;
        case JournalCopy::JournalledData:
            return FailureReason::JournalledData;
        case JournalCopy::InlineData:
            return FailureReason::InlineData;
    }
    return std::nullopt;
}

// The file that a search returned under a short name.
struct SeenFile {
    std::string host_name;
    FileId id;
};

// A name resolved to a host entry, as it stands now.
struct Entry {
    std::string short_name;
    std::string host_name;
    FileStat st;
};

struct Search {
    FcbName pattern;
    uint8_t mask = 0;
    std::vector<std::string> host_names;  // in the host's directory order
    std::size_t next = 0;
};

struct OpenFile {
    int fd = -1;
    uint8_t access = 0;
    std::string short_name;  // of a file open for writing
    // Where its data lay when it was opened for writing.
    std::optional<std::vector<Extent>> extents_at_open;
};

// A descriptor, and what it leads to as it was opened.
struct Opened {
    int fd;
    FileStat st;
};

struct Transfer {
    int fd;
    std::size_t count;
};

bool has_path(std::string_view name) {
    return name.find_first_of("/\\:") != std::string_view::npos;
}

bool is_shown(mode_t mode) {
    return S_ISREG(mode) || S_ISDIR(mode);
}

FileDateTime dos_date_time(time_t seconds) {
    tm local{};
    const bool known = ::localtime_r(&seconds, &local) != nullptr;
    const int year = known ? local.tm_year + 1900 : (seconds < 0 ? INT_MIN : INT_MAX);
    if (year < 1980) return {(1 << 5) | 1, 0};
    if (year > 2107) return {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
    return {static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday),
            static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                  std::min(local.tm_sec, 59) / 2)};
}

DosError open_error(int error) {
    switch (error) {
        case ENOENT:
            return DosError::FileNotFound;
        case EMFILE:
        case ENFILE:
            return DosError::TooManyOpenFiles;
        default:
            return DosError::AccessDenied;
    }
}

// A descriptor opened with O_NONBLOCK (so that a FIFO swapped in under the
// name cannot hang the open), made to block from now on.
bool make_blocking(int fd) {
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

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
        default:
            return FailureReason::Refused;
    }
}

// Which mount an open file or directory lies on, where the kernel tells it,
// and whether it is the root of a mount (a file bind-mounted over a name is).
struct MountPlace {
    std::optional<uint64_t> mount_id;
    bool mount_root = false;
};

std::optional<MountPlace> mount_place(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return std::nullopt;
    MountPlace place;
    if ((sx.stx_mask & STATX_MNT_ID) != 0) place.mount_id = sx.stx_mnt_id;
    place.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return place;
}

// A descriptor closed when it goes out of scope.
class HeldFd {
  public:
    explicit HeldFd(int fd) : m_fd(fd) {}
    ~HeldFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// Holds back every signal that could end the program while a file of the
// directory stands under a private name, so that no ending but one that
// cannot be caught leaves that name behind.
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

// A hidden name that nobody can guess ahead, so that nobody can exchange it.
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

// The seam of the programs: the host's own answers.
FileSeam& host_as_it_is() {
    static FileSeam seam;
    return seam;
}

}  // namespace

struct DosFiles::Impl {
    int directory = -1;
    std::string dos_directory;
    std::string host_directory;
    AliasTable names;
    std::unordered_map<std::string, SeenFile, StringHash, std::equal_to<>> seen;  // by short name
    std::optional<Search> search;
    std::function<void()> busy_hook;
    std::array<OpenFile, kHandleCount> files;
    FileSeam* seam = nullptr;
    bool read_only_mount = false;  // as the latest find first found it
    FileId directory_device;       // its device numbers
    std::optional<MountPlace> directory_mount;
    const uid_t user = ::geteuid();

    ~Impl() {
        for (const OpenFile& file : files) {
            if (file.fd >= 0) ::close(file.fd);
        }
        if (directory >= 0) ::close(directory);
    }

    // The names of the regular files and directories, in the host's order.
    std::vector<std::string> read_directory() const {
        std::vector<std::string> host_names;
        for_each_entry([&](const std::string_view name, mode_t type) {
            if (is_shown(type)) host_names.emplace_back(name);
            return true;
        });
        return host_names;
    }

    // Calls `visit` with each entry's name and file type bits (as the entry
    // itself is, never what a link points to) until it returns false.
    template <class Visit>
    void for_each_entry(Visit visit) const {
        // A descriptor of its own, so that reading never moves another's offset.
        const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
                const std::optional<FileStat> st = stat_at(directory, entry->d_name);
                type = st ? st->mode & S_IFMT : 0;
            }
            if (!visit(name, type)) break;
        }
        ::closedir(dir);
    }

    // A read-only open may go through a symbolic link that is named as the
    // 8.3 name itself (in any case) to a regular file: a document kept
    // elsewhere and linked in. Nothing that writes or deletes comes here.
    DosResult<Opened> open_link_for_reading(std::string_view typed) {
        using Result = DosResult<Opened>;
        const std::optional<std::string> short_name = dos_name(typed);
        if (!short_name || has_path(typed)) return Result::failure(DosError::FileNotFound);
        std::optional<std::string> link;
        for_each_entry([&](const std::string_view name, mode_t type) {
            if (S_ISLNK(type) && valid_83(name) == short_name) link = std::string(name);
            return !link;
        });
        if (!link) return Result::failure(DosError::FileNotFound);
        seam->before_open(*link);
        const int fd =
            ::openat(directory, link->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Result::failure(open_error(errno));
        const std::optional<FileStat> opened = stat_at(fd, "");
        if (!opened || !S_ISREG(opened->mode) || !make_blocking(fd)) {
            ::close(fd);
            return Result::failure(DosError::AccessDenied);
        }
        return Result::success(Opened{fd, *opened});
    }

    std::optional<Entry> lookup(const std::string& short_name) const {
        const std::optional<std::string> host_name = names.host_name(short_name);
        if (!host_name) return std::nullopt;
        const std::optional<FileStat> st = stat_at(directory, host_name->c_str(), Generation::Read);
        if (!st) return std::nullopt;
        return Entry{short_name, *host_name, *st};
    }

    // A name given to open or delete, through the 8.3 table; the directory is
    // read again when the table does not know the name or its entry has gone.
    DosResult<Entry> resolve(std::string_view typed) {
        if (directory < 0 || has_path(typed)) {
            return DosResult<Entry>::failure(DosError::PathNotFound);
        }
        const std::optional<std::string> short_name = dos_name(typed);
        if (!short_name) return DosResult<Entry>::failure(DosError::FileNotFound);
        std::optional<Entry> entry = lookup(*short_name);
        if (!entry) {
            names.update(read_directory());
            entry = lookup(*short_name);
        }
        if (!entry) return DosResult<Entry>::failure(DosError::FileNotFound);
        return DosResult<Entry>::success(std::move(*entry));
    }

    // Why the entry may not be written, whoever runs the program.
    std::optional<FailureReason> write_refusal(const std::string& host_name,
                                               const FileStat& st) const {
        if ((st.mode & S_IWUSR) == 0) return FailureReason::WriteBitClear;
        if (::faccessat(directory, host_name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
            0) {
            return host_reason(errno);
        }
        return std::nullopt;
    }

    // The read-only attribute of a listed file: what write_refusal says,
    // found without asking the kernel for the owner and for root, whose
    // right to write rests on the owner's write bit alone (listing a large
    // directory is otherwise mostly that question).
    bool read_only(const std::string& host_name, const FileStat& st) const {
        if ((st.mode & S_IWUSR) == 0 || st.immutable || read_only_mount) return true;
        if (user == 0 || user == st.owner) return false;
        return write_refusal(host_name, st).has_value();
    }

    uint8_t attributes(const std::string& host_name, const FileStat& st) const {
        uint8_t attribute =
            S_ISDIR(st.mode) ? file_attribute::kDirectory : file_attribute::kArchive;
        if (host_name.front() == '.') attribute |= file_attribute::kHidden;
        if (read_only(host_name, st)) attribute |= file_attribute::kReadOnly;
        return attribute;
    }

    // Why a write or a delete may not touch the entry: it must be a regular
    // file that a search returned under this name, still the very file it
    // saw, and not read-only.
    std::optional<FailureReason> change_refusal(const Entry& entry) const {
        const auto it = seen.find(entry.short_name);
        if (!S_ISREG(entry.st.mode) || it == seen.end() ||
            it->second.host_name != entry.host_name || it->second.id != entry.st.id) {
            return FailureReason::Changed;
        }
        return write_refusal(entry.host_name, entry.st);
    }

    // Why the entry may not be opened for writing: a write must change
    // nothing but this one file.
    std::optional<FailureReason> write_open_refusal(const Entry& entry) const {
        if (const std::optional<FailureReason> refusal = change_refusal(entry)) return refusal;
        if (entry.st.size > kLargestDosSize) return FailureReason::TooLarge;
        if (entry.st.links > 1) return FailureReason::OtherNames;
        return std::nullopt;
    }

    // Opens the entry's name and makes sure that what was opened is the
    // entry: the name may have changed since it was checked. A handle only
    // to look at the file keeps O_NONBLOCK: it is never read.
    enum class Use { Look, Transfer };
    DosResult<Opened> open_entry(const Entry& entry, int access_flags, Use use = Use::Transfer) {
        using Result = DosResult<Opened>;
        // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
        const int flags = access_flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        seam->before_open(entry.host_name);
        const int fd = ::openat(directory, entry.host_name.c_str(), flags);
        if (fd < 0) {
            const int error = errno;
            return Result::failure(open_error(error), host_reason(error));
        }
        const std::optional<FileStat> opened = stat_at(fd, "", Generation::Read);
        if (!opened || !S_ISREG(opened->mode) || opened->id != entry.st.id ||
            (use == Use::Transfer && !make_blocking(fd))) {
            ::close(fd);
            return Result::failure(DosError::AccessDenied, FailureReason::Changed);
        }
        if ((access_flags & O_ACCMODE) != O_RDONLY && (opened->mode & S_IWUSR) == 0) {
            ::close(fd);
            return Result::failure(DosError::AccessDenied, FailureReason::WriteBitClear);
        }
        return Result::success(Opened{fd, *opened});
    }

    // The write-open: first read-only, to look at the opened file's names and
    // blocks before anything that could change the file happens.
    DosResult<Opened> open_for_writing(const Entry& entry, int access_flags) {
        using Result = DosResult<Opened>;
        if (const std::optional<FailureReason> refusal = write_open_refusal(entry)) {
            return Result::failure(DosError::AccessDenied, *refusal);
        }
        const Result looked = open_entry(entry, O_RDONLY, Use::Look);
        if (!looked.ok()) return looked;
        const HeldFd held_look(looked.value->fd);
        const Opened& look = *looked.value;
        std::optional<FailureReason> refusal;
        if (look.st.links > 1) {
            refusal = FailureReason::OtherNames;
        } else if (mounted_over_name(look)) {
            refusal = FailureReason::MountedOver;
        } else if (block_sharing(look.fd) == BlockSharing::Shared) {
            refusal = FailureReason::SharedBlocks;
        } else {
            refusal = journal_copy_refusal(look.fd);
        }
        if (refusal) return Result::failure(DosError::AccessDenied, *refusal);
        Result opened = open_entry(entry, access_flags);
        // A name linked meanwhile counts as much as one that was there.
        if (opened.ok() && opened.value->st.links > 1) {
            ::close(opened.value->fd);
            return Result::failure(DosError::AccessDenied, FailureReason::OtherNames);
        }
        return opened;
    }

    // A file mounted over its name (a bind mount of one file) is another
    // file than the directory holds, from wherever it comes: on another
    // device, or on the same one through a mount of its own.
    bool mounted_over_name(const Opened& file) const {
        if (!file.st.id.same_device(directory_device)) return true;
        const std::optional<MountPlace> place = mount_place(file.fd);
        if (!place || place->mount_root) return true;
        return directory_mount && place->mount_id && directory_mount->mount_id &&
               *place->mount_id != *directory_mount->mount_id;
    }

    // Deletes the entry's name only while it leads to the file that a search
    // returned: that file is held while its name goes, and must then have
    // lost its last name.
    std::optional<FailureReason> delete_entry(const Entry& entry) {
        const HeldFd held(
            ::openat(directory, entry.host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (held.get() < 0) return host_reason(errno);
        const std::optional<FileStat> st = stat_at(held.get(), "");
        if (!st) return FailureReason::Changed;
        std::optional<FailureReason> refusal = change_refusal(entry);
        if (!refusal && st->id != entry.st.id) refusal = FailureReason::Changed;
        // A name that leads to another file may have had it mounted over it.
        if (refusal == FailureReason::Changed && S_ISREG(st->mode) &&
            mounted_over_name(Opened{held.get(), *st})) {
            return FailureReason::MountedOver;
        }
        if (refusal) return refusal;
        seam->before_delete(entry.host_name);
        if (const std::optional<FailureReason> failed = delete_name_of(entry.host_name, st->id)) {
            return failed;
        }
        // A name given to it meanwhile, elsewhere, keeps the file.
        if (!lost_every_name(held.get())) return FailureReason::OtherNames;
        return std::nullopt;
    }

    // Takes the name to a fresh private name, which nobody else can know to
    // exchange, and deletes that once it is seen to hold the held file;
    // another file found there goes back under the name.
    std::optional<FailureReason> delete_name_of(const std::string& host_name,
                                                const FileId& held) const {
        const char* name = host_name.c_str();
        const SignalsDeferred deferred;
        std::string hidden;
        int error = EEXIST;
        for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
            hidden = private_name();
            const int renamed =
                ::renameat2(directory, name, directory, hidden.c_str(), RENAME_NOREPLACE);
            error = renamed == 0 ? 0 : errno;
        }
        if (error == EINVAL) {
            // No such rename here: the name just checked is deleted as it stands.
            return ::unlinkat(directory, name, 0) == 0 ? std::nullopt
                                                       : std::optional(delete_failure(errno));
        }
        if (error != 0) return delete_failure(error);
        const auto put_back = [&] {
            static_cast<void>(
                ::renameat2(directory, hidden.c_str(), directory, name, RENAME_NOREPLACE));
        };
        const std::optional<FileStat> taken = stat_at(directory, hidden.c_str());
        if (!taken || !taken->id.same_inode(held)) {
            put_back();
            return FailureReason::Changed;
        }
        if (::unlinkat(directory, hidden.c_str(), 0) != 0) {
            const int unlink_error = errno;
            put_back();
            return delete_failure(unlink_error);
        }
        return std::nullopt;
    }

    static FailureReason delete_failure(int error) {
        return error == EBUSY ? FailureReason::MountedOver : host_reason(error);
    }

    // Fills the transfer area when the entry passes the search; remembers it.
    bool deliver(const Search& current, const std::string& host_name, std::span<uint8_t> dta) {
        const std::optional<std::string> short_name = names.short_name(host_name);
        if (!short_name || !fcb_match(current.pattern, *short_name)) return false;
        const std::optional<FileStat> st = stat_at(directory, host_name.c_str(), Generation::Read);
        if (!st || !is_shown(st->mode)) return false;
        const uint8_t attribute = attributes(host_name, *st);
        constexpr uint8_t kSelective =
            file_attribute::kHidden | file_attribute::kSystem | file_attribute::kDirectory;
        if ((attribute & kSelective & ~current.mask) != 0) return false;

        const FileDateTime stamp = dos_date_time(st->mtime);
        const int64_t size = S_ISDIR(st->mode) ? 0 : std::min(st->size, kLargestDosSize);
        FoundFile::store(dta, attribute, stamp.time, stamp.date, static_cast<uint32_t>(size),
                         *short_name);
        seen.insert_or_assign(*short_name, SeenFile{host_name, st->id});
        return true;
    }

    OpenFile* file(uint16_t handle) {
        if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount) return nullptr;
        OpenFile& slot = files[handle - kFirstHandle];
        return slot.fd >= 0 ? &slot : nullptr;
    }

    // A read or write on a handle: its descriptor and the number of bytes to
    // move as the seam plans it, or the error.
    DosResult<Transfer> start(uint16_t handle, FileOp op, std::size_t count) {
        assert(count <= 0xFFFF);
        if (busy_hook) busy_hook();
        const OpenFile* open_file = file(handle);
        if (open_file == nullptr) return DosResult<Transfer>::failure(DosError::InvalidHandle);
        const uint8_t refused = op == FileOp::Read ? kWriteOnly : kReadOnlyAccess;
        if (open_file->access == refused)
            return DosResult<Transfer>::failure(DosError::AccessDenied);
        const TransferPlan plan = seam->before_transfer(op, open_file->fd, count);
        if (plan.error != 0) {
            return DosResult<Transfer>::failure(
                op == FileOp::Read ? DosError::ReadFault : DosError::WriteFault,
                host_reason(plan.error));
        }
        return DosResult<Transfer>::success(Transfer{open_file->fd, plan.count});
    }
};

DosFiles::DosFiles() : DosFiles(".") {}

DosFiles::DosFiles(const std::string& host_directory) : DosFiles(host_directory, host_as_it_is()) {}

DosFiles::DosFiles(const std::string& host_directory, FileSeam& seam)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->seam = &seam;
    m_impl->directory = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (const std::optional<FileStat> st = stat_at(m_impl->directory, "")) {
        m_impl->directory_device = st->id;
    }
    m_impl->directory_mount = mount_place(m_impl->directory);
    if (char* absolute = ::realpath(host_directory.c_str(), nullptr)) {
        m_impl->dos_directory = dos_current_directory(absolute);
        m_impl->host_directory = absolute;
        std::free(absolute);
    }
}

DosFiles::~DosFiles() = default;

DosStatus DosFiles::find_first(std::string_view pattern, uint8_t attribute_mask,
                               std::span<uint8_t> dta) {
    assert(dta.size() >= dta::kSize);
    m_impl->search.reset();
    if (m_impl->directory < 0 || has_path(pattern)) return {DosError::PathNotFound};
    const std::optional<FcbName> fcb = fcb_pattern(pattern);
    // A search for the volume label alone finds only the label, and there is none.
    if (!fcb || attribute_mask == file_attribute::kVolume) return {DosError::NoMoreFiles};
    struct statvfs mount {};
    m_impl->read_only_mount =
        ::fstatvfs(m_impl->directory, &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0;
    std::vector<std::string> host_names = m_impl->read_directory();
    m_impl->names.update(host_names);
    m_impl->search = Search{*fcb, attribute_mask, std::move(host_names), 0};
    return find_next(dta);
}

DosStatus DosFiles::find_next(std::span<uint8_t> dta) {
    assert(dta.size() >= dta::kSize);
    if (!m_impl->search) return {DosError::NoMoreFiles};
    Search& search = *m_impl->search;
    while (search.next < search.host_names.size()) {
        const std::string& host_name = search.host_names[search.next++];
        if (m_impl->deliver(search, host_name, dta)) return {};
    }
    m_impl->search.reset();
    return {DosError::NoMoreFiles};
}

DosResult<uint16_t> DosFiles::open(std::string_view name, uint8_t access_code) {
    using Result = DosResult<uint16_t>;
    const uint8_t access = access_code & 0x07;
    const uint8_t sharing = (access_code >> 4) & 0x07;
    if (access > 2 || (access_code & 0x08) != 0 || sharing > 4) {
        return Result::failure(DosError::InvalidAccessCode);
    }
    const bool writing = access != kReadOnlyAccess;
    const DosResult<Entry> found = m_impl->resolve(name);
    const bool through_link = !found.ok() && !writing && found.error == DosError::FileNotFound;
    if (!found.ok() && !through_link) return Result::failure(found.error, FailureReason::Gone);
    if (found.ok() && !S_ISREG(found.value->st.mode)) {
        return Result::failure(DosError::AccessDenied, FailureReason::Changed);
    }
    const auto slot =
        std::ranges::find_if(m_impl->files, [](const OpenFile& f) { return f.fd < 0; });
    if (slot == m_impl->files.end()) return Result::failure(DosError::TooManyOpenFiles);

    static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const DosResult<Opened> opened =
        through_link ? m_impl->open_link_for_reading(name)
        : writing    ? m_impl->open_for_writing(*found.value, kAccessFlags[access])
                     : m_impl->open_entry(*found.value, kAccessFlags[access]);
    if (!opened.ok()) return Result::failure(opened.error, opened.reason);
    *slot = OpenFile{opened.value->fd, access, writing ? found.value->short_name : std::string(),
                     writing ? read_extents(opened.value->fd) : std::nullopt};
    return Result::success(static_cast<uint16_t>(kFirstHandle + (slot - m_impl->files.begin())));
}

DosResult<uint16_t> DosFiles::read(uint16_t handle, std::span<uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Read, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error, transfer.reason);
    const auto [fd, count] = *transfer.value;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, buffer.data() + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Result::failure(DosError::ReadFault, host_reason(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return Result::success(static_cast<uint16_t>(done));
}

DosResult<uint16_t> DosFiles::write(uint16_t handle, std::span<const uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Write, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error, transfer.reason);
    const auto [fd, count] = *transfer.value;
    if (buffer.empty()) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(fd, position) != 0) {
            return Result::failure(DosError::WriteFault, host_reason(errno));
        }
        return Result::success(0);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, buffer.data() + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A full disk gives a short count, as on DOS.
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
        if (put < 0) return Result::failure(DosError::WriteFault, host_reason(errno));
        done += static_cast<std::size_t>(put);
    }
    return Result::success(static_cast<uint16_t>(done));
}

DosResult<uint32_t> DosFiles::seek(uint16_t handle, SeekMethod method, int32_t offset) {
    using Result = DosResult<uint32_t>;
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return Result::failure(DosError::InvalidHandle);
    int64_t base = 0;
    int64_t distance = offset;
    switch (method) {
        case SeekMethod::FromStart:
            distance = static_cast<uint32_t>(offset);
            break;
        case SeekMethod::FromCurrent:
            base = ::lseek(file->fd, 0, SEEK_CUR);
            break;
        case SeekMethod::FromEnd: {
            const std::optional<FileStat> st = stat_at(file->fd, "");
            base = st ? st->size : -1;
            break;
        }
    }
    const int64_t position = base + distance;
    // This host holds no position before the start, DOS none beyond 4 GiB.
    if (base < 0 || position < 0 || position > kLargestDosSize ||
        ::lseek(file->fd, position, SEEK_SET) < 0) {
        return Result::failure(DosError::InvalidFunction);
    }
    return Result::success(static_cast<uint32_t>(position));
}

namespace {

// Where lseek cannot tell data from holes, all of the file is data.
DosResult<uint32_t> seek_sparse(int fd, uint32_t from, int whence) {
    const off_t found = ::lseek(fd, from, whence);
    if (found >= 0) {
        return DosResult<uint32_t>::success(
            static_cast<uint32_t>(std::min<off_t>(found, kLargestDosSize)));
    }
    // ENXIO: no data from here on, the rest is a hole.
    if (errno != ENXIO && whence == SEEK_DATA) return DosResult<uint32_t>::success(from);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return DosResult<uint32_t>::failure(DosError::InvalidHandle);
    return DosResult<uint32_t>::success(
        static_cast<uint32_t>(std::min<int64_t>(st.st_size, kLargestDosSize)));
}

}  // namespace

DosResult<uint32_t> DosFiles::next_data(uint16_t handle, uint32_t from) {
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return DosResult<uint32_t>::failure(DosError::InvalidHandle);
    return seek_sparse(file->fd, from, SEEK_DATA);
}

DosResult<uint32_t> DosFiles::next_hole(uint16_t handle, uint32_t from) {
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return DosResult<uint32_t>::failure(DosError::InvalidHandle);
    return seek_sparse(file->fd, from, SEEK_HOLE);
}

DosStatus DosFiles::close(uint16_t handle) {
    OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    // The file's own writes gave it a new change time, which must not make it
    // a stranger to the delete that follows.
    const auto seen = m_impl->seen.find(file->short_name);
    const std::optional<FileStat> st = stat_at(file->fd, "", Generation::Read);
    if (seen != m_impl->seen.end() && st && seen->second.id.same_inode(st->id)) {
        seen->second.id = st->id;
    }
    m_impl->seam->before_close(file->fd);
    ::close(file->fd);
    *file = OpenFile{};
    return {};
}

DosStatus DosFiles::remove(std::string_view name) {
    const DosResult<Entry> found = m_impl->resolve(name);
    if (!found.ok()) return {found.error, FailureReason::Gone};
    const Entry& entry = *found.value;
    if (const std::optional<FailureReason> failed = m_impl->delete_entry(entry)) {
        return {*failed == FailureReason::Gone ? DosError::FileNotFound : DosError::AccessDenied,
                *failed};
    }
    m_impl->names.erase(entry.host_name);
    m_impl->seen.erase(entry.short_name);
    return {};
}

DosResult<FileDateTime> DosFiles::get_date_time(uint16_t handle) {
    using Result = DosResult<FileDateTime>;
    const OpenFile* file = m_impl->file(handle);
    const std::optional<FileStat> st = file ? stat_at(file->fd, "") : std::nullopt;
    if (!st) return Result::failure(DosError::InvalidHandle);
    return Result::success(dos_date_time(st->mtime));
}

DosStatus DosFiles::commit(uint16_t handle) {
    if (m_impl->busy_hook) m_impl->busy_hook();
    OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    if (const int error = m_impl->seam->before_transfer(FileOp::Commit, file->fd, 0).error) {
        return {DosError::WriteFault, host_reason(error)};
    }
    if (::fdatasync(file->fd) != 0) return {DosError::WriteFault, host_reason(errno)};
    return {};
}

BlockPlacement DosFiles::placement(uint16_t handle) {
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr || !file->extents_at_open) return BlockPlacement::Unknown;
    std::optional<std::vector<Extent>> now = read_extents(file->fd);
    if (!now) return BlockPlacement::Unknown;
    m_impl->seam->extents_read(file->fd, *now);
    return compare_placement(*file->extents_at_open, *now);
}

void DosFiles::write_behind(uint16_t handle, uint32_t offset, uint32_t length) {
    if (m_impl->busy_hook) m_impl->busy_hook();
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return;
    static_cast<void>(::sync_file_range(file->fd, offset, length, SYNC_FILE_RANGE_WRITE));
    if (offset < length) return;
    constexpr unsigned kWaitForIt =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    static_cast<void>(::sync_file_range(file->fd, offset - length, length, kWaitForIt));
}

std::optional<StorageRefusal> DosFiles::overwrite_refusal() const {
    if (m_impl->directory < 0) return std::nullopt;
    return storage_refusal(m_impl->directory);
}

std::optional<std::string> DosFiles::unseen_placement() const {
    if (m_impl->directory < 0) return std::nullopt;
    return platform::unseen_placement(m_impl->directory);
}

void DosFiles::set_busy_hook(std::function<void()> hook) {
    m_impl->busy_hook = std::move(hook);
}

std::string DosFiles::current_directory() const {
    return m_impl->dos_directory;
}

std::string DosFiles::host_directory() const {
    return m_impl->host_directory;
}

std::optional<std::string> DosFiles::long_name(std::string_view short_name) const {
    const std::optional<std::string> name = dos_name(short_name);
    const auto it = name ? m_impl->seen.find(*name) : m_impl->seen.end();
    if (it == m_impl->seen.end()) return std::nullopt;
    return host_text::shown_cp437(it->second.host_name);
}

std::optional<std::string> DosFiles::short_name(std::string_view long_name) {
    const std::string wanted = host_text::utf8_from_cp437(long_name);
    const auto ascii_lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto same_but_case = [&](std::string_view a) {
        return std::ranges::equal(a, wanted, {}, ascii_lower, ascii_lower);
    };
    const std::vector<std::string> host_names = m_impl->read_directory();
    m_impl->names.update(host_names);
    std::optional<std::string> but_for_case;
    int but_for_case_count = 0;
    for (const std::string& host_name : host_names) {
        const std::optional<FileStat> st = stat_at(m_impl->directory, host_name.c_str());
        if (!st || !S_ISREG(st->mode) || !same_but_case(host_name)) continue;
        if (host_name == wanted) return m_impl->names.short_name(host_name);
        but_for_case = m_impl->names.short_name(host_name);
        ++but_for_case_count;
    }
    if (but_for_case_count != 1) return std::nullopt;
    return but_for_case;
}

std::string dos_current_directory(std::string_view host_path) {
    while (!host_path.empty() && host_path.front() == '/') host_path.remove_prefix(1);
    std::string directory = printable_ascii(host_path, '?');
    std::ranges::replace(directory, '/', '\\');
    if (directory.size() <= kDirectoryMax) return directory;
    constexpr std::string_view kEllipsis = "...\\";
    const std::size_t keep = kDirectoryMax - kEllipsis.size();
    // One byte more than fits, so that a backslash just before the kept end counts.
    std::string_view tail = std::string_view(directory).substr(directory.size() - keep - 1);
    const std::size_t separator = tail.find('\\');
    tail.remove_prefix(separator == std::string_view::npos ? 1 : separator + 1);
    return std::string(kEllipsis) + std::string(tail);
}

}  // namespace platform
