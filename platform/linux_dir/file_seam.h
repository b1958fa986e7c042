// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/linux_dir/extent_map.h"

namespace platform {

// The operations on an open file's bytes.
enum class FileOp { Read, Write, Commit };

// The moments where another program could change the directory between a
// check and the step that relies on it: each a race that the checks after
// it must catch.
enum class RaceWindow {
    // A name's lookup, then its open: for reading, through a link, for the
    // write-open's look, and for writing after the look.
    BeforeReadOpen,
    BeforeLinkOpen,
    BeforeLook,
    BeforeWriteOpen,
    // The rule asked of the listed entry, then the delete's hold on the name.
    BeforeDeleteHold,
    // The hold checked, then the name taken away.
    BeforeDelete,
    // A delete through a private directory (platform/linux_dir/private_delete.h):
    // the directory made under its name, not yet opened; the file renamed
    // into it, not yet looked at there.
    PrivateDirectoryMade,
    FileTaken,
};

// How a read, write or commit is to go: the number of bytes to move, or the
// errno that it fails with before moving any, and how slow a commit is.
struct TransferPlan {
    std::size_t count = 0;
    int error = 0;
    // How much later than the disk's own answer a commit's comes.
    std::chrono::milliseconds late{0};
};

// Where the DOS file services ask the host, at the moments where a real disk
// or another program could answer otherwise than they usually do. The
// programs run with this base, which changes nothing; tests and benchmarks
// put in what a real disk would rarely do.
class FileSeam {
  public:
    virtual ~FileSeam() = default;
    // Before a read or write of `count` bytes, or a commit (count 0), on the
    // open file's descriptor.
    virtual TransferPlan before_transfer(FileOp op, int fd, std::size_t count);
    // The extent map just read of a file open for writing.
    virtual void extents_read(int fd, std::vector<Extent>& extents);
    // In a race window, with the host name that it is about (for the steps
    // of a private directory, that directory's name).
    virtual void race_window(RaceWindow window, const std::string& host_name);
    // Before the block device at the path is opened to read a file back: the
    // errno that the open is to fail with, or 0.
    virtual int before_device_open(const std::string& device_path);
    // What a read of the device at the offset gave, as the disk would answer.
    virtual void device_read(uint64_t offset, std::span<uint8_t> bytes);
    // Before the journal of the directory's file system is cleared: the
    // errno that the clearing is to fail with, or 0.
    virtual int before_journal_clear();
};

}  // namespace platform
