// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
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
};
constexpr std::size_t kGrowBytes = 40000;

// The faults that a real disk and the other programs of the machine would
// rarely produce, made at the file layer's seam.
class FileFaults : public platform::FileSeam {
  public:
    // Makes the nth call (1-based, counted from now) of an operation on an
    // open handle fault: Fail makes it fail (Read: ReadFault, Write and
    // Commit: WriteFault) without moving any byte; Short makes a read or
    // write really move only half of the bytes asked for; Grow appends
    // kGrowBytes of "G" to the file's end first, Shrink cuts it to half its
    // length first, then lets the call run; Move lets a commit run, and the
    // file's extents read after it lie a block on.
    void inject_fault(FileOp op, int nth_call, FaultKind kind);
    // Called by a delete once it has checked the name and before it takes
    // the name away: where another program can change the directory.
    void set_delete_hook(std::function<void()> hook);
    // Called with the host name between its lookup and its open.
    void set_open_hook(std::function<void(const std::string&)> hook);
    // Called at each step of a delete through its private directory, with
    // that directory's name.
    void set_delete_step_hook(std::function<void(DeleteStep, const std::string&)> hook);
    // Called with the descriptor of an open file before it is closed.
    void set_close_hook(std::function<void(int)> hook);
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
    void before_close(int fd) override;
    void before_open(const std::string& host_name) override;
    void before_delete(const std::string& host_name) override;
    void delete_step(DeleteStep step, const std::string& private_directory) override;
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

    std::vector<Fault> m_faults;
    std::set<int> m_moved;  // descriptors whose data a commit moved
    std::function<void()> m_delete_hook;
    std::function<void(const std::string&)> m_open_hook;
    std::function<void(DeleteStep, const std::string&)> m_delete_step_hook;
    std::function<void(int)> m_close_hook;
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
    void set_delete_hook(std::function<void()> hook) { m_faults.set_delete_hook(std::move(hook)); }
    void set_open_hook(std::function<void(const std::string&)> hook) {
        m_faults.set_open_hook(std::move(hook));
    }
    void set_delete_step_hook(std::function<void(DeleteStep, const std::string&)> hook) {
        m_faults.set_delete_step_hook(std::move(hook));
    }
    void set_close_hook(std::function<void(int)> hook) { m_faults.set_close_hook(std::move(hook)); }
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
