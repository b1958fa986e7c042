// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux_dir/file_status.h"
#include "platform/linux_dir/host_failure.h"

// What the kernel will say to the write and the delete of a file, asked
// before anything is written: a file whose delete must fail is never
// overwritten.
namespace platform {

// Why the name of the file cannot be deleted from the open directory by
// this process, as the kernel decides it: the directory's attributes, its
// write and search rights, and its sticky bit, with the capabilities that
// override them.
std::optional<HostFailure> delete_refusal(int directory_fd, const FileStat& file);

// Whether the process holds the capability (CAP_FOWNER, CAP_LEASE) in its
// effective set.
bool has_capability(int capability);

// Whether the file is an active swap file, as the text of /proc/swaps names them.
bool active_swap_file(const FileStat& file, std::string_view proc_swaps);
// The text of /proc/swaps, "" where it cannot be read.
std::string read_proc_swaps();

}  // namespace platform
