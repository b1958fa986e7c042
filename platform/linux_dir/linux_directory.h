// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/linux_dir/change_policy.h"
#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/file_seam.h"
#include "platform/linux_dir/file_status.h"
#include "platform/linux_dir/host_failure.h"
#include "platform/linux_dir/journal_checkpoint.h"
#include "platform/linux_dir/private_delete.h"
#include "platform/linux_dir/storage.h"
#include "platform/linux_dir/storage_chain.h"
#include "platform/linux_dir/write_lease.h"

// The Linux side of the directory under the DOS file services: one directory
// handle, the files' identities, the opens and deletes that check what they
// reach, the refusal checks.
namespace platform {

// A descriptor, and what it leads to as it was opened.
struct Opened {
    int fd;
    FileStat st;
    // Of a write-open: where the data lay before anything was written, as
    // the checks before the open read it.
    std::optional<std::vector<Extent>> extents_before = std::nullopt;
    WriteLease lease = WriteLease::Unavailable;
};

// Why a host call failed: its kind where this program can tell one, and
// the errno behind it (0 where the check was this program's own).
struct HostError {
    std::optional<HostFailure> kind;
    int error_number = 0;
};

// A host call's outcome: a value or the error, exactly one of them.
template <class T>
class [[nodiscard]] HostResult {
  public:
    static HostResult success(T v) { return HostResult(std::move(v)); }
    static HostResult failure(std::optional<HostFailure> kind, int error_number = 0) {
        return HostResult(HostError{kind, error_number});
    }

    bool ok() const { return std::holds_alternative<T>(m_outcome); }
    const T& value() const { return std::get<T>(m_outcome); }
    const HostError& error() const { return std::get<HostError>(m_outcome); }

  private:
    explicit HostResult(T v) : m_outcome(std::in_place_index<0>, std::move(v)) {}
    explicit HostResult(HostError e) : m_outcome(std::in_place_index<1>, e) {}

    std::variant<T, HostError> m_outcome;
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
    // itself is, never what a link points to) until it returns false; the
    // private directory of a run of deletes is not one of them.
    void for_each_entry(const std::function<bool(std::string_view, mode_t)>& visit) const;
    // The names of the regular files and directories, in the host's order,
    // and where asked, whether each is a directory, as its entry says.
    std::vector<std::string> shown_names(std::vector<bool>* directories = nullptr) const;
    std::optional<FileStat> status(const std::string& name,
                                   Generation generation = Generation::Skip) const;

    // Whether the directory's mount is read-only.
    bool read_only_mount() const;
    // May the file be overwritten in place, and then deleted? Why not, as
    // the one rule of change_policy.h answers it of what the step asked sees.
    std::optional<HostFailure> refusal(Asked asked, const Question& question) const;
    // The read-only attribute of a listed file: the rule's write checks,
    // found without asking the kernel for the owner and for root, whose
    // right to write rests on the owner's write bit alone (listing a large
    // directory is otherwise mostly that question).
    bool read_only(const std::string& name, const FileStat& st, bool read_only_mount) const;

    // Opens the name for reading and makes sure that what was opened is the
    // file of the given identity: the name may have changed since it was
    // checked.
    HostResult<Opened> open_for_reading(const std::string& name, const FileId& id);
    // The write-open of a listed entry that the rule let through: first
    // read-only, to look at the opened file's names and blocks before
    // anything that could change the file happens, then for writing; the
    // rule is asked of each file opened.
    HostResult<Opened> open_for_writing(const std::string& name, const FileId& id,
                                        int access_flags);
    // A read-only open through the symbolic link of that name to a regular
    // file, wherever it lies.
    HostResult<Opened> open_link(const std::string& name);

    // Deletes the name only while it leads to the file of the given identity
    // and the rule let the listed entry through (`listed`: its refusal), through a private
    // directory (platform/linux_dir/private_delete.h): that file is held while its name goes, and
    // must then have lost its last name (KeptByAnotherName where it has another). A name that leads
    // to another file may have had it mounted over it, which the reason then says.
    std::optional<HostFailure> delete_name(const std::string& name, const FileId& id,
                                           std::optional<HostFailure> listed);
    // The deletes between these share one private directory, which no
    // listing shows.
    void begin_delete_run() { m_deletes.begin_run(); }
    void end_delete_run() { m_deletes.end_run(); }

    // The storage under this directory as judged, its whole chain
    // (platform/linux_dir/storage_chain.h): followed once, and again only
    // after forget_storage.
    const StorageJudgement& storage() const;
    // Also the active swap files, read once for the files of a command: the
    // kernel refuses the writes of a file made a swap file later.
    void forget_storage() {
        m_storage.reset();
        m_proc_swaps.reset();
    }
    // Clears the journal of this directory's file system of its copies
    // (platform/linux_dir/journal_checkpoint.h).
    JournalClearing clear_journal() const { return platform::clear_journal(m_fd, m_seam); }

  private:
    // The descriptor opened under the name, if it leads to the file of the
    // identity, with the rule asked of it. A handle only to look at the file
    // keeps O_NONBLOCK: it is never read.
    enum class Use { Look, Transfer };
    HostResult<Opened> open_entry(const std::string& name, const FileId& id, int access_flags,
                                  Use use, RaceWindow window, Asked asked);
    struct MountPlace {
        std::optional<uint64_t> mount_id;
        bool mount_root = false;
    };
    static std::optional<MountPlace> mount_place(int fd);
    bool mounted_over_name(const Opened& file) const;
    const std::string& proc_swaps() const;

    int m_fd = -1;
    std::string m_absolute_path;
    mutable std::optional<StorageJudgement> m_storage;
    mutable std::optional<std::string> m_proc_swaps;
    FileSeam& m_seam;
    FileId m_device;  // the directory's device numbers
    std::optional<MountPlace> m_mount;
    const uid_t m_user;
    PrivateDeletes m_deletes;
};

}  // namespace platform
