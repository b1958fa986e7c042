// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/linux_dir/file_seam.h"

namespace platform::headless {

enum class FaultKind {
    Fail,    // the call fails (carry set)
    Short,   // a read or write moves only half of the bytes asked for
    Grow,    // before the call, another writer appends kGrowBytes to the file
    Shrink,  // before the call, another writer cuts the file to half its length
    Move,    // a commit: the file system writes the data to new blocks (what
             // placement() reads next lies one block further on)
    Slow,    // a commit: the disk answers kSlowCommit late
};
constexpr std::size_t kGrowBytes = 40000;
constexpr std::chrono::milliseconds kSlowCommit{300};

// The faults that a real disk and the other programs of the machine would
// rarely produce, made at the file layer's seam.
class FileFaults : public platform::FileSeam {
  public:
    FileFaults() = default;
    ~FileFaults() override;
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // Makes the nth call (1-based, counted from now) of an operation on an
    // open handle fault: Fail makes it fail (Read: ReadFault, Write and
    // Commit: WriteFault) without moving any byte; Short makes a read or
    // write really move only half of the bytes asked for; Grow appends
    // kGrowBytes of "G" to the file's end first, Shrink cuts it to half its
    // length first, then lets the call run; Move lets a commit run, and the
    // file's extents read after it lie a block on; Slow lets a commit end
    // kSlowCommit later than it would.
    void inject_fault(FileOp op, int nth_call, FaultKind kind);
    // Called in each race window with the name it is about: where another
    // program can change the directory.
    void set_race_hook(std::function<void(RaceWindow, const std::string&)> hook);
    // Holds on to each file that is written or committed (through O_PATH,
    // which neither reads it nor breaks a lease), so that a test can read
    // what the program left in it after it was closed and deleted.
    void keep_written_files() { m_keeping = true; }
    // The inodes of the files kept, and a descriptor to read one, opened now
    // (-1 where none is kept), which the caller closes.
    std::vector<ino_t> kept_inodes() const;
    int open_kept_file(ino_t inode) const;
    // Makes every open of a block device to read a file back fail, as for a
    // user without access to it.
    void refuse_device_open() { m_device_refused = true; }
    // Called with each read of the block device (where it began, what it
    // gave), whose bytes it may change to what a faulty disk would return.
    void set_device_read_hook(std::function<void(uint64_t, std::span<uint8_t>)> hook);
    // Lets a purge clear the journal of the file system that it ran on:
    // without it, the clearing fails as for a user without CAP_SYS_ADMIN,
    // since the journal of the file system that holds the tests' directory
    // is the machine's, not the test's.
    void allow_journal_clear() { m_journal_clear_allowed = true; }
    // Called before the journal is cleared, on the thread that clears it.
    void set_journal_clear_hook(std::function<void()> hook) {
        m_journal_clear_hook = std::move(hook);
    }

    platform::TransferPlan before_transfer(FileOp op, int fd, std::size_t count) override;
    void extents_read(int fd, std::vector<platform::Extent>& extents) override;
    void race_window(RaceWindow window, const std::string& host_name) override;
    int before_device_open(const std::string& device_path) override;
    void device_read(uint64_t offset, std::span<uint8_t> bytes) override;
    int before_journal_clear() override;

  private:
    struct Fault {
        FileOp op;
        int calls_left;
        FaultKind kind;
    };
    // Counts one call of the operation against the pending faults.
    std::optional<FaultKind> take_fault(FileOp op);

    // A file by its device and inode, as its descriptor leads to it.
    using FileKey = std::pair<dev_t, ino_t>;
    void keep(int fd);

    std::vector<Fault> m_faults;
    std::set<FileKey> m_moved;  // files whose data a commit moved
    std::function<void(RaceWindow, const std::string&)> m_race_hook;
    bool m_keeping = false;
    std::map<FileKey, int> m_kept;  // O_PATH descriptors
    bool m_device_refused = false;
    std::function<void(uint64_t, std::span<uint8_t>)> m_device_read_hook;
    bool m_journal_clear_allowed = false;
    std::function<void()> m_journal_clear_hook;
};

// The seam's faults, held before the files that ask it.
struct FileFaultsHolder {
    FileFaults m_faults;
};

// The DOS file services over a host directory, with faults at its seam.
class FaultyDosFiles : private FileFaultsHolder, public platform::DosFiles {
  public:
    explicit FaultyDosFiles(const std::string& host_directory)
        : platform::DosFiles(host_directory, m_faults) {}

    void inject_fault(FileOp op, int nth_call, FaultKind kind) {
        m_faults.inject_fault(op, nth_call, kind);
    }
    void set_race_hook(std::function<void(RaceWindow, const std::string&)> hook) {
        m_faults.set_race_hook(std::move(hook));
    }
    void keep_written_files() { m_faults.keep_written_files(); }
    std::vector<ino_t> kept_inodes() const { return m_faults.kept_inodes(); }
    int open_kept_file(ino_t inode) const { return m_faults.open_kept_file(inode); }
    void refuse_device_open() { m_faults.refuse_device_open(); }
    void allow_journal_clear() { m_faults.allow_journal_clear(); }
    void set_journal_clear_hook(std::function<void()> hook) {
        m_faults.set_journal_clear_hook(std::move(hook));
    }
    void set_device_read_hook(std::function<void(uint64_t, std::span<uint8_t>)> hook) {
        m_faults.set_device_read_hook(std::move(hook));
    }
};

}  // namespace platform::headless
