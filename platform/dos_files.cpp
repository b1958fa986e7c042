#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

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

// A file's identity: device and inode, and its birth time where the file
// system keeps one, since a deleted file's inode number is soon given to the
// next new file.
struct FileId {
    uint32_t device_major = 0;
    uint32_t device_minor = 0;
    uint64_t inode = 0;
    int64_t birth_seconds = 0;
    uint32_t birth_nanoseconds = 0;
    bool operator==(const FileId&) const = default;
};

struct FileStat {
    mode_t mode = 0;
    int64_t size = 0;
    time_t mtime = 0;
    FileId id;
};

// The entry itself, never what a link points to; name "" for the descriptor.
std::optional<FileStat> stat_at(int fd, const char* name) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
    FileStat st{sx.stx_mode,
                static_cast<int64_t>(sx.stx_size),
                sx.stx_mtime.tv_sec,
                {sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, 0, 0}};
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        st.id.birth_seconds = sx.stx_btime.tv_sec;
        st.id.birth_nanoseconds = sx.stx_btime.tv_nsec;
    }
    return st;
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
};

struct Transfer {
    int fd;
    std::size_t count;
};

struct Fault {
    FileOp op;
    int calls_left;
    FaultKind kind;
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

}  // namespace

struct DosFiles::Impl {
    int directory = -1;
    std::string dos_directory;
    AliasTable names;
    std::map<std::string, SeenFile, std::less<>> seen;  // by short name
    std::optional<Search> search;
    std::function<void()> busy_hook;
    std::array<OpenFile, kHandleCount> files;
    std::vector<Fault> faults;

    ~Impl() {
        for (const OpenFile& file : files) {
            if (file.fd >= 0) ::close(file.fd);
        }
        if (directory >= 0) ::close(directory);
    }

    // The names of the regular files and directories, in the host's order.
    std::vector<std::string> read_directory() const {
        std::vector<std::string> host_names;
        // A descriptor of its own, so that reading never moves another's offset.
        const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return host_names;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return host_names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool shown = entry->d_type == DT_REG || entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                const std::optional<FileStat> st = stat_at(directory, entry->d_name);
                shown = st && is_shown(st->mode);
            }
            if (shown) host_names.emplace_back(name);
        }
        ::closedir(dir);
        return host_names;
    }

    std::optional<Entry> lookup(const std::string& short_name) const {
        const std::optional<std::string> host_name = names.host_name(short_name);
        if (!host_name) return std::nullopt;
        const std::optional<FileStat> st = stat_at(directory, host_name->c_str());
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

    bool read_only(const std::string& host_name, const FileStat& st) const {
        return (st.mode & S_IWUSR) == 0 || ::faccessat(directory, host_name.c_str(), W_OK,
                                                       AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
    }

    uint8_t attributes(const std::string& host_name, const FileStat& st) const {
        uint8_t attribute =
            S_ISDIR(st.mode) ? file_attribute::kDirectory : file_attribute::kArchive;
        if (host_name.front() == '.') attribute |= file_attribute::kHidden;
        if (read_only(host_name, st)) attribute |= file_attribute::kReadOnly;
        return attribute;
    }

    // Whether a write or a delete may touch the entry: a regular file that a
    // search returned under this name, still the very file it saw, and not
    // read-only.
    bool may_change(const Entry& entry) const {
        const auto it = seen.find(entry.short_name);
        return S_ISREG(entry.st.mode) && it != seen.end() &&
               it->second.host_name == entry.host_name && it->second.id == entry.st.id &&
               !read_only(entry.host_name, entry.st);
    }

    // Fills the transfer area when the entry passes the search; remembers it.
    bool deliver(const Search& current, const std::string& host_name, std::span<uint8_t> dta) {
        const std::optional<std::string> short_name = names.short_name(host_name);
        if (!short_name || !fcb_match(current.pattern, *short_name)) return false;
        const std::optional<FileStat> st = stat_at(directory, host_name.c_str());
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
    // move once the pending faults have had their say, or the error.
    DosResult<Transfer> start(uint16_t handle, FileOp op, std::size_t count) {
        assert(count <= 0xFFFF);
        if (busy_hook) busy_hook();
        const OpenFile* open_file = file(handle);
        if (open_file == nullptr) return DosResult<Transfer>::failure(DosError::InvalidHandle);
        const uint8_t refused = op == FileOp::Read ? kWriteOnly : kReadOnlyAccess;
        if (open_file->access == refused)
            return DosResult<Transfer>::failure(DosError::AccessDenied);
        if (const std::optional<FaultKind> fault = take_fault(op)) {
            if (*fault == FaultKind::Fail) {
                return DosResult<Transfer>::failure(op == FileOp::Read ? DosError::ReadFault
                                                                       : DosError::WriteFault);
            }
            count /= 2;
        }
        return DosResult<Transfer>::success(Transfer{open_file->fd, count});
    }

    // Counts one call of the operation against the pending faults.
    std::optional<FaultKind> take_fault(FileOp op) {
        std::optional<FaultKind> fired;
        for (auto it = faults.begin(); it != faults.end();) {
            if (it->op == op && --it->calls_left == 0) {
                if (!fired) fired = it->kind;
                it = faults.erase(it);
            } else {
                ++it;
            }
        }
        return fired;
    }
};

DosFiles::DosFiles() : DosFiles(".") {}

DosFiles::DosFiles(const std::string& host_directory) : m_impl(std::make_unique<Impl>()) {
    m_impl->directory = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (char* absolute = ::realpath(host_directory.c_str(), nullptr)) {
        m_impl->dos_directory = dos_current_directory(absolute);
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
    const DosResult<Entry> found = m_impl->resolve(name);
    if (!found.ok()) return Result::failure(found.error);
    const Entry& entry = *found.value;
    const bool writing = access != kReadOnlyAccess;
    if (!S_ISREG(entry.st.mode) ||
        (writing && (!m_impl->may_change(entry) || entry.st.size > kLargestDosSize))) {
        return Result::failure(DosError::AccessDenied);
    }
    const auto slot =
        std::ranges::find_if(m_impl->files, [](const OpenFile& f) { return f.fd < 0; });
    if (slot == m_impl->files.end()) return Result::failure(DosError::TooManyOpenFiles);

    static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    const int flags = kAccessFlags[access] | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(m_impl->directory, entry.host_name.c_str(), flags);
    if (fd < 0) return Result::failure(open_error(errno));
    // What was opened must be what was checked: the name may have changed since.
    const std::optional<FileStat> opened = stat_at(fd, "");
    if (!opened || !S_ISREG(opened->mode) || opened->id != entry.st.id ||
        (writing && (opened->mode & S_IWUSR) == 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return Result::failure(DosError::AccessDenied);
    }
    *slot = OpenFile{fd, access};
    return Result::success(static_cast<uint16_t>(kFirstHandle + (slot - m_impl->files.begin())));
}

DosResult<uint16_t> DosFiles::read(uint16_t handle, std::span<uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Read, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error);
    const auto [fd, count] = *transfer.value;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, buffer.data() + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Result::failure(DosError::ReadFault);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return Result::success(static_cast<uint16_t>(done));
}

DosResult<uint16_t> DosFiles::write(uint16_t handle, std::span<const uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Write, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error);
    const auto [fd, count] = *transfer.value;
    if (buffer.empty()) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(fd, position) != 0) {
            return Result::failure(DosError::WriteFault);
        }
        return Result::success(0);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, buffer.data() + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A full disk gives a short count, as on DOS.
        if (put < 0 && (errno == ENOSPC || errno == EFBIG)) break;
        if (put < 0) return Result::failure(DosError::WriteFault);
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

DosStatus DosFiles::close(uint16_t handle) {
    OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    ::close(file->fd);
    *file = OpenFile{};
    return {};
}

DosStatus DosFiles::remove(std::string_view name) {
    const DosResult<Entry> found = m_impl->resolve(name);
    if (!found.ok()) return {found.error};
    const Entry& entry = *found.value;
    if (!m_impl->may_change(entry)) return {DosError::AccessDenied};
    // No call unlinks by descriptor: a file swapped in between the check and
    // here loses only its name, which whoever swapped it could remove anyway.
    if (::unlinkat(m_impl->directory, entry.host_name.c_str(), 0) != 0) {
        return {errno == ENOENT ? DosError::FileNotFound : DosError::AccessDenied};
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
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    if (m_impl->take_fault(FileOp::Commit) || ::fdatasync(file->fd) != 0) {
        return {DosError::WriteFault};
    }
    return {};
}

void DosFiles::set_busy_hook(std::function<void()> hook) {
    m_impl->busy_hook = std::move(hook);
}

std::string DosFiles::current_directory() const {
    return m_impl->dos_directory;
}

void DosFiles::inject_fault(FileOp op, int nth_call, FaultKind kind) {
    assert(nth_call >= 1);
    assert(op != FileOp::Commit || kind == FaultKind::Fail);
    m_impl->faults.push_back(Fault{op, nth_call, kind});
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
