// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/file_seam.h"
#include "platform/linux_dir/journal_checkpoint.h"
#include "platform/linux_dir/storage.h"
#include "platform/linux_dir/storage_chain.h"
#include "platform/linux_dir/write_lease.h"

// The Linux side of the directory under the DOS file services: one directory
// handle, the files' identities, the opens and deletes that check what they
// reach, the refusal checks.
namespace platform {

// Why a call failed, beyond its DOS error code (which says AccessDenied for
// most of these), as the host knows it: what function 59h would add.
enum class FailureReason {
    None,
    WriteBitClear,   // the read-only attribute
    OtherNames,      // more than one name (hard links)
    SharedBlocks,    // blocks shared with another file (reflinks)
    JournalledData,  // the file's journal flag: the journal keeps a copy of its data
    InlineData,      // contents stored inside the inode, which the journal copies
    TooLarge,        // 4 GiB or more
    Changed,         // changed or replaced since a search returned it
    Gone,            // no longer there
    Permission,      // the host's access rights
    Refused,         // the file system said no (immutable, append-only, read-only)
    MountedOver,     // another file is mounted over the name
    NoSpace,
    IoError,
    KeptByAnotherName,   // its name deleted, but another that it was given meanwhile keeps it
    NoPrivateDirectory,  // others may write the directory, and it gives no directory of
                         // the program's own to delete through
    StickyDirectory,     // a sticky directory where neither it nor the file is the user's
    DirectoryDenied,     // the directory's rights keep the user from deleting names
    DirectoryFixed,      // the directory is immutable or append-only
    ProgramRunning,      // a program runs from the file (ETXTBSY)
    SwapFile,            // an active swap file
    Immutable,           // the file's immutable attribute
    AppendOnly,          // the file's append-only attribute
    MayBeMadeAgain,      // nothing tells it from a file made again since the listing
    OpenElsewhere,       // another program has it open
    LockedElsewhere,     // another program holds a lock on it
};

// The reason for an errno of the host.
FailureReason host_reason(int error);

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

// Whether a file's identity tells it from a file made again under its
// inode number within the second of its change time: not where the file
// system gives neither birth time nor generation and counts whole seconds
// (FUSE over inodes without birth times).
enum class Remake { Told, UntoldWithinSecond };

struct FileStat {
    mode_t mode = 0;
    int64_t size = 0;
    time_t mtime = 0;
    uint32_t links = 0;
    uid_t owner = 0;
    bool immutable = false;
    FileId id;
    bool append_only = false;
    Remake remake = Remake::Told;  // as a status that reads the generation finds it
};

// Whether a status is to hold the generation of a file without birth time:
// it is asked of an open file, so only the statuses that are compared as
// identities read it.
enum class Generation { Skip, Read };

// The entry itself, never what a link points to; name "" for the descriptor.
std::optional<FileStat> stat_at(int fd, const char* name, Generation generation = Generation::Skip);

// A descriptor, and what it leads to as it was opened.
struct Opened {
    int fd;
    FileStat st;
    // Of a write-open: where the data lay before anything was written, as
    // the checks before the open read it.
    std::optional<std::vector<Extent>> extents_before = std::nullopt;
    WriteLease lease = WriteLease::Unavailable;
};

// A host call's outcome: a value, or the reason it failed with the errno
// behind it (0 where the check was this program's own); never neither.
template <class T>
struct [[nodiscard]] HostResult {
    const std::optional<T> value;
    const FailureReason reason;
    const int error_number;

    bool ok() const { return value.has_value(); }
    static HostResult success(T v) { return HostResult(std::move(v), FailureReason::None, 0); }
    static HostResult failure(FailureReason why, int error_number = 0) {
        return HostResult(std::nullopt, why, error_number);
    }

  private:
    HostResult(std::optional<T> v, FailureReason why, int error)
        : value(std::move(v)), reason(why), error_number(error) {}
};

// The host directory that the DOS files show: every call is relative to its
// handle, and no name given here is ever used as a host path.
class LinuxDirectory {
  public:
    LinuxDirectory(const std::string& host_directory, FileSeam& seam);
    ~LinuxDirectory();
    LinuxDirectory(const LinuxDirectory&) = delete;
    LinuxDirectory& operator=(const LinuxDirectory&) = delete;

    bool is_open() const { return m_fd >= 0; }
    // Its absolute path, "" where it cannot be told.
    const std::string& absolute_path() const { return m_absolute_path; }

    // Calls `visit` with each entry's name and file type bits (as the entry
    // itself is, never what a link points to) until it returns false.
    void for_each_entry(const std::function<bool(std::string_view, mode_t)>& visit) const;
    // The names of the regular files and directories, in the host's order,
    // and where asked, whether each is a directory, as its entry says.
    std::vector<std::string> shown_names(std::vector<bool>* directories = nullptr) const;
    std::optional<FileStat> status(const std::string& name,
                                   Generation generation = Generation::Skip) const;

    // Whether the directory's mount is read-only.
    bool read_only_mount() const;
    // Why the entry may not be written, whoever runs the program.
    std::optional<FailureReason> write_refusal(const std::string& name, const FileStat& st) const;
    // Why this process cannot delete the entry's name (platform/linux_dir/delete_rights.h).
    std::optional<FailureReason> delete_refusal(const FileStat& st) const;
    // The read-only attribute of a listed file: what write_refusal says,
    // found without asking the kernel for the owner and for root, whose
    // right to write rests on the owner's write bit alone (listing a large
    // directory is otherwise mostly that question).
    bool read_only(const std::string& name, const FileStat& st, bool read_only_mount) const;

    // Opens the name and makes sure that what was opened is the file of the
    // given identity: the name may have changed since it was checked. A
    // handle only to look at the file keeps O_NONBLOCK: it is never read.
    enum class Use { Look, Transfer };
    HostResult<Opened> open_entry(const std::string& name, const FileId& id, int access_flags,
                                  Use use = Use::Transfer);
    // The write-open: first read-only, to look at the opened file's names and
    // blocks before anything that could change the file happens.
    HostResult<Opened> open_for_writing(const std::string& name, const FileId& id,
                                        int access_flags);
    // A read-only open through the symbolic link of that name to a regular
    // file, wherever it lies.
    HostResult<Opened> open_link(const std::string& name);

    // Deletes the name only while it leads to the file of the given identity
    // and the caller found no refusal, through a private directory
    // (platform/linux_dir/private_delete.h): that file is held while its
    // name goes, and must then have lost its last name (KeptByAnotherName
    // where it has another). A name that leads to another file may have had
    // it mounted over it, which the reason then says.
    std::optional<FailureReason> delete_name(const std::string& name, const FileId& id,
                                             std::optional<FailureReason> refusal);

    // The storage under this directory as judged, its whole chain
    // (platform/linux_dir/storage_chain.h): followed once, and again only
    // after forget_storage.
    const StorageJudgement& storage() const;
    void forget_storage() { m_storage.reset(); }
    // Clears the journal of this directory's file system of its copies
    // (platform/linux_dir/journal_checkpoint.h).
    JournalClearing clear_journal() const { return platform::clear_journal(m_fd, m_seam); }

  private:
    struct MountPlace {
        std::optional<uint64_t> mount_id;
        bool mount_root = false;
    };
    static std::optional<MountPlace> mount_place(int fd);
    bool mounted_over_name(const Opened& file) const;

    int m_fd = -1;
    std::string m_absolute_path;
    mutable std::optional<StorageJudgement> m_storage;
    FileSeam& m_seam;
    FileId m_device;  // the directory's device numbers
    std::optional<MountPlace> m_mount;
    const uid_t m_user;
};

}  // namespace platform
