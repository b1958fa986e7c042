// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/dos/found_file.h"
#include "platform/linux_dir/extent_map.h"
#include "platform/linux_dir/file_seam.h"
#include "platform/linux_dir/journal_checkpoint.h"
#include "platform/linux_dir/read_back.h"
#include "platform/linux_dir/storage.h"
#include "platform/linux_dir/storage_chain.h"

namespace platform {

// Search attribute bits and the attribute byte of a found file.
namespace file_attribute {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace file_attribute

// Access codes of function 3Dh (low bits: access, bits 4-6: sharing mode).
namespace open_mode {
constexpr uint8_t kReadOnly = 0x00;
constexpr uint8_t kReadWriteDenyNone = 0x42;
}  // namespace open_mode

enum class SeekMethod : uint8_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

// Why another program's opens of a file during its purge would go unseen:
// no write lease can tell them.
enum class UnseenOpens {
    LeasesOff,    // the kernel gives no leases
    Storage,      // FUSE or network storage: others open the file beyond this kernel's sight
    OthersFiles,  // files listed that are not the user's, without CAP_LEASE
};

// Whether overwriting a file in place destroys what the storage under the
// directory keeps of it.
enum class StorageVerdict { OverwriteReaches, OverwriteCannotReach };

struct FileDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
};

// The DOS file services over one POSIX directory, the current directory at
// the time the object is made: every call is relative to that directory
// handle, and no name given here is ever used as a host path. Only regular
// files and directories are seen; links, devices, FIFOs and sockets are
// neither shown nor opened. Names are 8.3 names (platform/dos/short_names.h).
class DosFiles {
  public:
    // Opens the process's current directory.
    DosFiles();
    // Opens the given host directory (tests).
    explicit DosFiles(const std::string& host_directory);
    // The same, asking the host through the seam, which outlives the object.
    DosFiles(const std::string& host_directory, FileSeam& seam);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Functions 4Eh and 4Fh: the result goes into the caller's disk transfer
    // area (dta::kSize bytes at least, read through FoundFile; its reserved first 15h bytes are
    // left alone). The directory is read afresh by each find first, in the host's directory order;
    // find next goes on with the latest find first, whatever area it is given. Files without the
    // hidden, system or directory attribute are always found, the others only when the mask has
    // their bits; "." and ".." are never found. A pattern with "/", "\" or ":" fails with
    // PathNotFound; no match, and a pattern that must match nothing, with NoMoreFiles. Every name
    // returned is remembered with the file it stood for (see open and remove).
    DosStatus find_first(std::string_view pattern, uint8_t attribute_mask, std::span<uint8_t> dta);
    DosStatus find_next(std::span<uint8_t> dta);
    // How many more files find next would return, counted from the names and
    // the types that the directory's entries give (a status is asked only
    // where the file system's entries tell no type), without a transfer
    // area; the search ends. A file deleted since the find first counts.
    uint32_t count_rest_of_search();

    // Function 3Dh. Access 0 (read), 1 (write) or 2 (read and write); the
    // sharing mode (0-4) is accepted and not enforced, as DOS without file
    // sharing does. Handles from 5, at most 15 open. Opening for writing
    // succeeds only for a name that a search returned and that still leads
    // to the very file the search saw (device, inode, and birth time where
    // the file system keeps one, else change time and the inode's
    // generation, since inode numbers are soon reused), that is not
    // read-only (whoever runs the program), not larger than 4 GiB - 1, has
    // no other name and shares no block with another file, since writing it
    // would change what those hold, and whose contents the journal does not
    // copy (the journal flag, inline data), whose name this process may
    // delete, that no other program has open (a write lease is taken and
    // held until the close) and, where the identity cannot tell a file made
    // again within a second, whose change time is earlier than the second
    // of its listing; otherwise AccessDenied, with the reason why. A
    // read-only open of a
    // name that no listed entry has may go through a symbolic link of that
    // very 8.3 name (in any case) to a regular file, wherever it lies.
    DosResult<uint16_t> open(std::string_view name, uint8_t access_code);
    // Function 3Fh: fewer bytes than asked only at the end of the file.
    DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> buffer);
    // Function 40h: fewer bytes than asked when the disk is full; writing 0
    // bytes sets the file's length to the position, as DOS does.
    DosResult<uint16_t> write(uint16_t handle, std::span<const uint8_t> buffer);
    // Function 42h, CX:DX as offset: unsigned from the start, signed from
    // the current position or the end. A position below 0 or above 4 GiB - 1
    // fails with InvalidFunction and leaves the position as it was.
    DosResult<uint32_t> seek(uint16_t handle, SeekMethod method, int32_t offset);
    // Offsets of the data and holes of a sparse file, from the given offset
    // on: the start of the next data, or of the next hole (the end of the
    // file counts as one). Moves the handle's position. Where the file system
    // cannot tell, all of the file is data.
    DosResult<uint32_t> next_data(uint16_t handle, uint32_t from);
    DosResult<uint32_t> next_hole(uint16_t handle, uint32_t from);
    // Function 3Eh.
    DosStatus close(uint16_t handle);
    // Function 41h, under the same conditions as an open for writing. The
    // name is deleted only while it leads to the file that was checked: the
    // file is first taken into a private directory of the program's own
    // (platform/linux_dir/private_delete.h), and deleted there once it is
    // seen to be that very file; another file found there goes back under
    // the name. Changed when the name led elsewhere, MountedOver when it is
    // a mount point, NoPrivateDirectory where others may write the directory
    // and no private one can be had; KeptByAnotherName when the name was
    // deleted but the file got another name meanwhile, which keeps it.
    // The file may still be open for writing, so that its lease lasts until
    // its name is gone. The removes of a DeleteRun share one private directory.
    DosStatus remove(std::string_view name);
    // Function 5700h: the modification time in local time, clamped to the
    // years 1980 to 2107.
    DosResult<FileDateTime> get_date_time(uint16_t handle);
    // Function 68h: fdatasync.
    DosStatus commit(uint16_t handle);
    // The same in two halves, so that the commits of several files wait on
    // the disk together: begin_commit starts it on a thread of its own (a
    // failure before it starts is its result), end_commit waits for it,
    // calling the busy hook meanwhile, and gives its result; success when
    // none was begun. A handle closed while its commit is under way keeps
    // its descriptor until the commit ends, without waiting for it.
    DosStatus begin_commit(uint16_t handle);
    DosStatus end_commit(uint16_t handle);
    // Whether the data of a file open for writing lies where it lay on the
    // disk when the file was opened, as far as the file system's extent map
    // knew its place then; asked after a commit, so that what was written has
    // its place.
    BlockPlacement placement(uint16_t handle);
    // Starts writing the given range of the file out to the disk, and waits
    // until the range of the same length before it is written: a program
    // that writes a large file calls it slice by slice, so that its writing
    // keeps pace with the disk and a commit at the end has little left to
    // wait for. Promises nothing; only a commit tells that data is on the disk.
    void write_behind(uint16_t handle, uint32_t offset, uint32_t length);
    // Reads a committed file open for writing back from the disk where its
    // data lay when it was opened (platform/linux_dir/read_back.h), and
    // compares it with the fill. Verified only where another program's opens
    // meanwhile could not go unseen.
    Verification verify(uint16_t handle, uint8_t fill, const ReadBackProgress& progress);
    // After the files of a command are deleted: their names out of the
    // journal (platform/linux_dir/journal_checkpoint.h). The clearing writes
    // all of the journal, which can take seconds: `waiting`, then the busy
    // hook, are called every 50 ms until it is done.
    JournalClearing clear_journal(const std::function<void()>& waiting);
    // Whether another program began to open the file of a handle open for
    // writing since its open, as the write lease taken then tells; false
    // without a lease.
    bool opened_elsewhere(uint16_t handle);
    // Why the opens of other programs during a purge of the files of the
    // latest search would go unseen, if they would.
    std::optional<UnseenOpens> unseen_opens() const;
    // Follows the storage under the directory afresh: the start of each
    // purge command, so that what is judged is what the command meets.
    void judge_storage();
    // Why overwriting a file in place cannot destroy what the storage under
    // this directory keeps, if it cannot (platform/linux_dir/storage_chain.h).
    std::optional<StorageRefusal> overwrite_refusal() const;
    StorageVerdict storage_verdict() const {
        return overwrite_refusal() ? StorageVerdict::OverwriteCannotReach
                                   : StorageVerdict::OverwriteReaches;
    }
    // The layer under this directory that keeps its data out of the
    // program's sight, if one does.
    std::optional<UnseenPlacement> unseen_placement() const;
    // The storage as judged, in words: "ext4 on loop0, a file on btrfs".
    const std::string& storage_chain() const;

    // The long file name services of function 7160h. long_name: the host
    // name of a name that a search of this run returned, for the screen
    // (host_text::shown_cp437). short_name: the 8.3 name of the regular
    // file whose host name is the text (code page 437, as typed), or is it
    // but for ASCII case when only one file is.
    std::optional<std::string> long_name(std::string_view short_name) const;
    std::optional<std::string> short_name(std::string_view long_name);

    // Functions 19h and 47h: drive C:, and dos_current_directory() of the
    // directory's host path. Callers print "C:\" and then this.
    uint8_t current_drive() const { return 2; }
    std::string current_directory() const;
    // The directory's absolute host path, for what the program leaves
    // outside the emulated PC.
    std::string host_directory() const;

    // Called before every read, write and commit: a program that moves many
    // blocks waits for neither a key nor the clock, so this is where the
    // machine gets to show its screen meanwhile.
    void set_busy_hook(std::function<void()> hook);

  private:
    friend class DeleteRun;
    void begin_delete_run();
    void end_delete_run();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The removes of one command, while it lives: they share one private
// directory, made at the first and removed when the run ends, also by a
// signal that ends the program, so that each file costs no directory of its own.
class DeleteRun {
  public:
    explicit DeleteRun(DosFiles& files) : m_files(files) { m_files.begin_delete_run(); }
    ~DeleteRun() { m_files.end_delete_run(); }
    DeleteRun(const DeleteRun&) = delete;
    DeleteRun& operator=(const DeleteRun&) = delete;

  private:
    DosFiles& m_files;
};

// What function 47h returns for a host directory given by its absolute
// path: the path below the root, "/" as "\", case kept, without drive and
// leading backslash; "" for the root. Each byte outside printable ASCII
// (each UTF-8 character) shows as "?". At most 63 characters, which with
// the terminating zero fill the 64 bytes of 47h: a longer path keeps its end
// as "...\" and the last whole components that fit (the last 59 characters
// when one component alone is longer), so that "C:\" and it read
// "C:\...\docs\old".
std::string dos_current_directory(std::string_view host_path);

}  // namespace platform
