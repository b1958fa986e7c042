// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
#include <future>
#include <unordered_map>
#include <vector>

#include "platform/dos/host_reasons.h"
#include "platform/dos/short_names.h"
#include "platform/linux_dir/commit_workers.h"
#include "platform/linux_dir/delete_rights.h"
#include "platform/linux_dir/linux_directory.h"
#include "platform/linux_dir/write_lease.h"
#include "platform/pc/host_text.h"

namespace platform {
namespace {

constexpr uint16_t kFirstHandle = 5;
// DOS's default of 20 handles less the five standard devices.
constexpr std::size_t kHandleCount = 15;
constexpr int64_t kLargestDosSize = 0xFFFFFFFF;
constexpr std::size_t kDirectoryMax = 63;
constexpr uint8_t kWriteOnly = 1;
constexpr uint8_t kReadOnlyAccess = 0;

// The file that a search returned under a short name.
struct SeenFile {
    std::string host_name;
    FileId id;
    // Untold where its change time fell in the second of the listing or later.
    Remake remake = Remake::Told;
};

// A name resolved to a host entry, as it stands now.
struct Entry {
    std::string short_name;
    std::string host_name;
    FileStat st;
    // Of this program's write handle on the file, where it holds one.
    std::optional<FileStat> writer_st = std::nullopt;
};

struct Search {
    FcbName pattern;
    uint8_t mask = 0;
    std::vector<std::string> host_names;  // in the host's directory order
    std::vector<bool> directories;        // of each name, as its entry says
    std::size_t next = 0;
    time_t listed_second = 0;  // when the directory was read, as file times count
    uid_t user = 0;            // the effective user, asked once for the whole search
};

struct OpenFile {
    int fd = -1;
    uint8_t access = 0;
    std::string short_name;  // of a file open for writing
    // Where its data lay when it was opened for writing.
    std::optional<std::vector<Extent>> extents_at_open;
    WriteLease lease = WriteLease::Unavailable;
    // Its commit under way, if one is.
    std::optional<CommitWorkers::Ticket> commit;
};

struct Transfer {
    int fd;
    std::size_t count;
};

bool has_path(std::string_view name) {
    return name.find_first_of("/\\:") != std::string_view::npos;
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

FailureReason errno_reason(int error) {
    return dos_reason(host_failure(error));
}

// The seam of the programs: the host's own answers.
FileSeam& host_as_it_is() {
    static FileSeam seam;
    return seam;
}

}  // namespace

struct DosFiles::Impl {
    Impl(const std::string& host_directory, FileSeam& file_seam)
        : seam(file_seam),
          directory(host_directory, file_seam),
          dos_directory(dos_current_directory(directory.absolute_path())) {}

    FileSeam& seam;
    LinuxDirectory directory;
    std::string dos_directory;
    AliasTable names;
    std::unordered_map<std::string, SeenFile, StringHash, std::equal_to<>> seen;  // by short name
    std::optional<Search> search;
    std::function<void()> busy_hook;
    std::array<OpenFile, kHandleCount> files;
    // As many as there are handles: no commit ever waits for a thread.
    CommitWorkers commits{kHandleCount};
    bool read_only_mount = false;      // as the latest find first found it
    bool others_files_listed = false;  // by the latest find first: files not the user's

    ~Impl() {
        for (OpenFile& file : files) {
            if (file.fd >= 0) close_descriptor(file);
        }
    }

    // A commit under way keeps its descriptor until it ends.
    void close_descriptor(OpenFile& file) {
        if (file.commit) {
            commits.close_when_ended(*file.commit, file.fd);
        } else {
            ::close(file.fd);
        }
    }

    // The result of the file's commit under way, once it has ended; success
    // when none is.
    DosStatus end_commit(OpenFile& file, const std::function<void()>& waiting) {
        if (!file.commit) return {};
        const int error = commits.wait(*file.commit, waiting);
        file.commit.reset();
        if (error != 0) return {DosError::WriteFault, errno_reason(error)};
        return {};
    }

    // A read-only open may go through a symbolic link that is named as the
    // 8.3 name itself (in any case) to a regular file: a document kept
    // elsewhere and linked in. Nothing that writes or deletes comes here.
    DosResult<Opened> open_link_for_reading(std::string_view typed) {
        using Result = DosResult<Opened>;
        const std::optional<std::string> short_name = dos_name(typed);
        if (!short_name || has_path(typed)) return Result::failure(DosError::FileNotFound);
        std::optional<std::string> link;
        directory.for_each_entry([&](const std::string_view name, mode_t type) {
            if (S_ISLNK(type) && valid_83(name) == short_name) link = std::string(name);
            return !link;
        });
        if (!link) return Result::failure(DosError::FileNotFound);
        return dos_open(directory.open_link(*link));
    }

    std::optional<Entry> lookup(const std::string& short_name) const {
        const std::optional<std::string> host_name = names.host_name(short_name);
        if (!host_name) return std::nullopt;
        // The generation is read through an open, which would break the
        // lease of this program's own write-open: that file's is read
        // through its descriptor.
        const OpenFile* writer = writer_of(short_name);
        std::optional<FileStat> st =
            directory.status(*host_name, writer ? Generation::Skip : Generation::Read);
        if (!st) return std::nullopt;
        std::optional<FileStat> held;
        if (writer != nullptr) {
            held = stat_at(writer->fd, "", Generation::Read);
            if (held && held->id.same_inode(st->id)) st = held;
        }
        return Entry{short_name, *host_name, *st, held};
    }

    // A name given to open or delete, through the 8.3 table; the directory is
    // read again when the table does not know the name or its entry has gone.
    DosResult<Entry> resolve(std::string_view typed) {
        if (!directory.is_open() || has_path(typed)) {
            return DosResult<Entry>::failure(DosError::PathNotFound);
        }
        const std::optional<std::string> short_name = dos_name(typed);
        if (!short_name) return DosResult<Entry>::failure(DosError::FileNotFound);
        std::optional<Entry> entry = lookup(*short_name);
        if (!entry) {
            names.update(directory.shown_names());
            entry = lookup(*short_name);
        }
        if (!entry) return DosResult<Entry>::failure(DosError::FileNotFound);
        return DosResult<Entry>::success(std::move(*entry));
    }

    // The attributes that a name and its type give: directory or archive, hidden.
    static uint8_t selective_attributes(std::string_view host_name, bool is_directory) {
        uint8_t attribute = is_directory ? file_attribute::kDirectory : file_attribute::kArchive;
        if (host_name.front() == '.') attribute |= file_attribute::kHidden;
        return attribute;
    }

    uint8_t attributes(const std::string& host_name, const FileStat& st) const {
        uint8_t attribute = selective_attributes(host_name, S_ISDIR(st.mode));
        if (directory.read_only(host_name, st, read_only_mount)) {
            attribute |= file_attribute::kReadOnly;
        }
        return attribute;
    }

    // Why the rule of the directory keeps a write-open or a delete of the
    // entry from beginning: it must be the file that a search returned under
    // this name.
    std::optional<HostFailure> listed_refusal(const Entry& entry, Asked asked) const {
        const auto it = seen.find(entry.short_name);
        if (it == seen.end() || it->second.host_name != entry.host_name) {
            return HostFailure::Changed;
        }
        return directory.refusal(asked,
                                 {entry.st, it->second.id, it->second.remake, &entry.host_name});
    }

    // A host open's outcome as function 3Dh gives it.
    static DosResult<Opened> dos_open(const HostResult<Opened>& opened) {
        if (!opened.ok()) {
            const HostError& error = opened.error();
            return DosResult<Opened>::failure(open_error(error.error_number),
                                              dos_reason(error.kind));
        }
        return DosResult<Opened>::success(opened.value());
    }

    DosResult<Opened> open_for_reading(const Entry& entry) {
        return dos_open(directory.open_for_reading(entry.host_name, entry.st.id));
    }

    DosResult<Opened> open_for_writing(const Entry& entry, int access_flags) {
        if (const std::optional<HostFailure> refusal =
                listed_refusal(entry, Asked::ListedForWriting)) {
            return DosResult<Opened>::failure(DosError::AccessDenied, dos_reason(*refusal));
        }
        const DosResult<Opened> opened =
            dos_open(directory.open_for_writing(entry.host_name, entry.st.id, access_flags));
        if (!opened.ok()) return opened;
        const Opened& file = opened.value();
        // Once the write-open is the only open of this program on the file,
        // which a lease requires.
        WriteLease lease = take_write_lease(file.fd);
        // This program's own handles on the file keep the lease away, and
        // tell nothing of the others.
        if (lease == WriteLease::OpenElsewhere && holds_handle_on(file.st.id)) {
            lease = WriteLease::Unavailable;
        }
        std::optional<FailureReason> refusal;
        if (lease == WriteLease::OpenElsewhere) refusal = FailureReason::OpenElsewhere;
        if (lease == WriteLease::Unavailable && locked_elsewhere(file.fd)) {
            refusal = FailureReason::LockedElsewhere;
        }
        if (refusal) {
            ::close(file.fd);
            return DosResult<Opened>::failure(DosError::AccessDenied, *refusal);
        }
        return DosResult<Opened>::success(Opened{file.fd, file.st, file.extents_before, lease});
    }

    // The file's own writes gave it a new change time, which must not make
    // it a stranger to the delete that follows. While it is held it cannot
    // be made again; once closed, its new change time is as weak as any.
    // `st`: the file's status as its handle gives it now, where it was just read.
    enum class Held { Still, NoLonger };
    void take_own_writes(const OpenFile& file, Held held, std::optional<FileStat> st) {
        const auto it = seen.find(file.short_name);
        if (it == seen.end()) return;
        if (!st) st = stat_at(file.fd, "", Generation::Read);
        if (st && it->second.id.same_inode(st->id)) {
            it->second.id = st->id;
            it->second.remake = held == Held::Still ? Remake::Told : st->remake;
        }
    }

    bool holds_handle_on(const FileId& id) const {
        return std::ranges::any_of(files, [&](const OpenFile& f) {
            const std::optional<FileStat> st = f.fd >= 0 ? stat_at(f.fd, "") : std::nullopt;
            return st && st->id.same_inode(id);
        });
    }

    const OpenFile* writer_of(const std::string& short_name) const {
        const auto it = std::ranges::find_if(files, [&](const OpenFile& f) {
            return f.fd >= 0 && f.access != kReadOnlyAccess && f.short_name == short_name;
        });
        return it == files.end() ? nullptr : &*it;
    }

    // Whether the attributes that a search must ask for are asked for.
    static bool passes_mask(const Search& current, uint8_t attribute) {
        constexpr uint8_t kSelective =
            file_attribute::kHidden | file_attribute::kSystem | file_attribute::kDirectory;
        return (attribute & kSelective & ~current.mask) == 0;
    }

    // Whether the entry would pass the search, as its name and its entry's
    // type tell, without its status.
    bool would_pass(const Search& current, std::size_t index) const {
        const std::string& host_name = current.host_names[index];
        const std::optional<std::string> short_name = names.short_name(host_name);
        if (!short_name || !fcb_match(current.pattern, *short_name)) return false;
        return passes_mask(current, selective_attributes(host_name, current.directories[index]));
    }

    // Fills the transfer area when the entry passes the search; remembers it.
    bool deliver(const Search& current, const std::string& host_name, std::span<uint8_t> dta) {
        const std::optional<std::string> short_name = names.short_name(host_name);
        if (!short_name || !fcb_match(current.pattern, *short_name)) return false;
        const std::optional<FileStat> st = directory.status(host_name, Generation::Read);
        if (!st || !(S_ISREG(st->mode) || S_ISDIR(st->mode))) return false;
        const uint8_t attribute = attributes(host_name, *st);
        if (!passes_mask(current, attribute)) return false;

        const FileDateTime stamp = dos_date_time(st->mtime);
        const int64_t size = S_ISDIR(st->mode) ? 0 : std::min(st->size, kLargestDosSize);
        FoundFile::store(dta, attribute, stamp.time, stamp.date, static_cast<uint32_t>(size),
                         *short_name);
        const bool in_listing_second = st->id.time_seconds >= current.listed_second;
        seen.insert_or_assign(*short_name, SeenFile{host_name, st->id,
                                                    in_listing_second ? st->remake : Remake::Told});
        if (S_ISREG(st->mode) && st->owner != current.user) others_files_listed = true;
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
        const TransferPlan plan = seam.before_transfer(op, open_file->fd, count);
        if (plan.error != 0) {
            return DosResult<Transfer>::failure(
                op == FileOp::Read ? DosError::ReadFault : DosError::WriteFault,
                errno_reason(plan.error));
        }
        return DosResult<Transfer>::success(Transfer{open_file->fd, plan.count});
    }
};

DosFiles::DosFiles() : DosFiles(".") {}

DosFiles::DosFiles(const std::string& host_directory) : DosFiles(host_directory, host_as_it_is()) {}

DosFiles::DosFiles(const std::string& host_directory, FileSeam& seam)
    : m_impl(std::make_unique<Impl>(host_directory, seam)) {}

DosFiles::~DosFiles() = default;

DosStatus DosFiles::find_first(std::string_view pattern, uint8_t attribute_mask,
                               std::span<uint8_t> dta) {
    assert(dta.size() >= dta::kSize);
    m_impl->search.reset();
    if (!m_impl->directory.is_open() || has_path(pattern)) return {DosError::PathNotFound};
    const std::optional<FcbName> fcb = fcb_pattern(pattern);
    // A search for the volume label alone finds only the label, and there is none.
    if (!fcb || attribute_mask == file_attribute::kVolume) return {DosError::NoMoreFiles};
    m_impl->read_only_mount = m_impl->directory.read_only_mount();
    m_impl->others_files_listed = false;
    // The clock that the file system's change times come from.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    std::vector<bool> directories;
    std::vector<std::string> host_names = m_impl->directory.shown_names(&directories);
    m_impl->names.update(host_names);
    m_impl->search =
        Search{*fcb,       attribute_mask, std::move(host_names), std::move(directories), 0,
               now.tv_sec, ::geteuid()};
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

uint32_t DosFiles::count_rest_of_search() {
    if (!m_impl->search) return 0;
    const Search& search = *m_impl->search;
    // Where every entry has an 8.3 name and the pattern matches any name
    // ("*.*"), the names need not be looked up: on a large directory the
    // lookups would cost more than the rest of the search.
    const bool any_name_passes =
        std::ranges::all_of(search.pattern, [](char c) { return c == '?'; }) &&
        m_impl->names.size() == search.host_names.size();
    uint32_t count = 0;
    for (std::size_t i = search.next; i < search.host_names.size(); ++i) {
        const bool passes =
            any_name_passes
                ? Impl::passes_mask(search, Impl::selective_attributes(search.host_names[i],
                                                                       search.directories[i]))
                : m_impl->would_pass(search, i);
        if (passes) ++count;
    }
    m_impl->search.reset();
    return count;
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
    const bool through_link = !found.ok() && !writing && found.error() == DosError::FileNotFound;
    if (!found.ok() && !through_link) return Result::failure(found.error(), FailureReason::Gone);
    if (found.ok() && !S_ISREG(found.value().st.mode)) {
        return Result::failure(DosError::AccessDenied, FailureReason::Changed);
    }
    const auto slot =
        std::ranges::find_if(m_impl->files, [](const OpenFile& f) { return f.fd < 0; });
    if (slot == m_impl->files.end()) return Result::failure(DosError::TooManyOpenFiles);

    static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const DosResult<Opened> opened =
        through_link ? m_impl->open_link_for_reading(name)
        : writing    ? m_impl->open_for_writing(found.value(), kAccessFlags[access])
                     : m_impl->open_for_reading(found.value());
    if (!opened.ok()) return Result::failure(opened.error(), opened.reason());
    *slot = OpenFile{opened.value().fd,
                     access,
                     writing ? found.value().short_name : std::string(),
                     opened.value().extents_before,
                     opened.value().lease,
                     std::nullopt};
    return Result::success(static_cast<uint16_t>(kFirstHandle + (slot - m_impl->files.begin())));
}

DosResult<uint16_t> DosFiles::read(uint16_t handle, std::span<uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Read, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error(), transfer.reason());
    const auto [fd, count] = transfer.value();
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, buffer.data() + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Result::failure(DosError::ReadFault, errno_reason(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return Result::success(static_cast<uint16_t>(done));
}

DosResult<uint16_t> DosFiles::write(uint16_t handle, std::span<const uint8_t> buffer) {
    using Result = DosResult<uint16_t>;
    const DosResult<Transfer> transfer = m_impl->start(handle, FileOp::Write, buffer.size());
    if (!transfer.ok()) return Result::failure(transfer.error(), transfer.reason());
    const auto [fd, count] = transfer.value();
    if (buffer.empty()) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(fd, position) != 0) {
            return Result::failure(DosError::WriteFault, errno_reason(errno));
        }
        return Result::success(0);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, buffer.data() + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A full disk gives a short count, as on DOS.
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
        if (put < 0) return Result::failure(DosError::WriteFault, errno_reason(errno));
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
    m_impl->take_own_writes(*file, Impl::Held::NoLonger, std::nullopt);
    m_impl->close_descriptor(*file);
    *file = OpenFile{};
    return {};
}

DosStatus DosFiles::remove(std::string_view name) {
    const DosResult<Entry> found = m_impl->resolve(name);
    if (!found.ok()) return {found.error(), FailureReason::Gone};
    const Entry& entry = found.value();
    if (const OpenFile* held = m_impl->writer_of(entry.short_name)) {
        m_impl->take_own_writes(*held, Impl::Held::Still, entry.writer_st);
    }
    const std::optional<HostFailure> listed =
        m_impl->listed_refusal(entry, Asked::ListedForDeleting);
    const std::optional<HostFailure> deleted =
        m_impl->directory.delete_name(entry.host_name, entry.st.id, listed);
    const std::optional<FailureReason> failed =
        deleted ? std::optional(dos_reason(*deleted)) : std::nullopt;
    if (!failed || *failed == FailureReason::KeptByAnotherName) {
        m_impl->names.erase(entry.host_name);
        m_impl->seen.erase(entry.short_name);
    }
    if (!failed) return {};
    return {*failed == FailureReason::Gone ? DosError::FileNotFound : DosError::AccessDenied,
            *failed};
}

DosResult<FileDateTime> DosFiles::get_date_time(uint16_t handle) {
    using Result = DosResult<FileDateTime>;
    const OpenFile* file = m_impl->file(handle);
    const std::optional<FileStat> st = file ? stat_at(file->fd, "") : std::nullopt;
    if (!st) return Result::failure(DosError::InvalidHandle);
    return Result::success(dos_date_time(st->mtime));
}

DosStatus DosFiles::commit(uint16_t handle) {
    const DosStatus begun = begin_commit(handle);
    if (!begun.ok()) return begun;
    return end_commit(handle);
}

DosStatus DosFiles::begin_commit(uint16_t handle) {
    if (m_impl->busy_hook) m_impl->busy_hook();
    OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    // One commit at a time on a file. An earlier one's failure is told, not
    // covered by the later one: the kernel reports a lost write only once.
    if (const DosStatus earlier = m_impl->end_commit(*file, m_impl->busy_hook); !earlier.ok()) {
        return earlier;
    }
    const TransferPlan plan = m_impl->seam.before_transfer(FileOp::Commit, file->fd, 0);
    if (plan.error != 0) return {DosError::WriteFault, errno_reason(plan.error)};
    file->commit = m_impl->commits.start(file->fd, plan.late);
    return {};
}

DosStatus DosFiles::end_commit(uint16_t handle) {
    if (m_impl->busy_hook) m_impl->busy_hook();
    OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {DosError::InvalidHandle};
    return m_impl->end_commit(*file, m_impl->busy_hook);
}

BlockPlacement DosFiles::placement(uint16_t handle) {
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr || !file->extents_at_open) return BlockPlacement::Unknown;
    std::optional<std::vector<Extent>> now = read_extents(file->fd);
    if (!now) return BlockPlacement::Unknown;
    m_impl->seam.extents_read(file->fd, *now);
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

Verification DosFiles::verify(uint16_t handle, uint8_t fill, const ReadBackProgress& progress) {
    const OpenFile* file = m_impl->file(handle);
    if (file == nullptr) return {Proof::NotVerified, Unproven::PlaceUnknown};
    if (const std::optional<UnseenPlacement> unseen = unseen_placement()) {
        return {Proof::NotVerified, unseen->why};
    }
    // Shown as soon as drawn: the machine shows its screen in the busy hook.
    const auto busy_progress = [&](uint64_t done, uint64_t total) {
        if (progress) progress(done, total);
        if (m_impl->busy_hook) m_impl->busy_hook();
    };
    std::optional<std::vector<Extent>> now = read_extents(file->fd);
    if (now) m_impl->seam.extents_read(file->fd, *now);
    Verification verification =
        read_back(file->fd, {file->extents_at_open, now}, fill, m_impl->seam, busy_progress);
    if (verification.proof == Proof::Verified && unseen_opens()) {
        verification.proof = Proof::NotVerified;
        verification.reason = Unproven::OpensUnseen;
    }
    return verification;
}

JournalClearing DosFiles::clear_journal(const std::function<void()>& waiting) {
    constexpr std::chrono::milliseconds kBetweenCalls{50};
    std::future<JournalClearing> clearing =
        std::async(std::launch::async, [this] { return m_impl->directory.clear_journal(); });
    while (clearing.wait_for(kBetweenCalls) != std::future_status::ready) {
        waiting();
        if (m_impl->busy_hook) m_impl->busy_hook();
    }
    return clearing.get();
}

bool DosFiles::opened_elsewhere(uint16_t handle) {
    const OpenFile* file = m_impl->file(handle);
    return file != nullptr && file->lease == WriteLease::Held && lease_broken(file->fd);
}

std::optional<UnseenOpens> DosFiles::unseen_opens() const {
    if (!leases_enabled()) return UnseenOpens::LeasesOff;
    // A local file system on a thin volume or in a loop file sees its opens.
    const std::optional<UnseenPlacement> unseen = unseen_placement();
    if (unseen && unseen->why == Unproven::UnseenStorage) return UnseenOpens::Storage;
    if (m_impl->others_files_listed && !has_capability(CAP_LEASE)) return UnseenOpens::OthersFiles;
    return std::nullopt;
}

void DosFiles::begin_delete_run() {
    m_impl->directory.begin_delete_run();
}

void DosFiles::end_delete_run() {
    m_impl->directory.end_delete_run();
}

void DosFiles::judge_storage() {
    m_impl->directory.forget_storage();
}

std::optional<StorageRefusal> DosFiles::overwrite_refusal() const {
    return m_impl->directory.storage().refusal;
}

std::optional<UnseenPlacement> DosFiles::unseen_placement() const {
    return m_impl->directory.storage().unseen;
}

const std::string& DosFiles::storage_chain() const {
    return m_impl->directory.storage().chain;
}

void DosFiles::set_busy_hook(std::function<void()> hook) {
    m_impl->busy_hook = std::move(hook);
}

std::string DosFiles::current_directory() const {
    return m_impl->dos_directory;
}

std::string DosFiles::host_directory() const {
    return m_impl->directory.absolute_path();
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
    const std::vector<std::string> host_names = m_impl->directory.shown_names();
    m_impl->names.update(host_names);
    std::optional<std::string> but_for_case;
    int but_for_case_count = 0;
    for (const std::string& host_name : host_names) {
        const std::optional<FileStat> st = m_impl->directory.status(host_name);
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
