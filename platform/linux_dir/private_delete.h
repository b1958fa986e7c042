// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "platform/linux_dir/file_seam.h"
#include "platform/linux_dir/file_status.h"
#include "platform/linux_dir/host_failure.h"

namespace platform {

// Deletes the name of the directory only while it leads to the held file,
// also against another user who may write the directory and watches it.
// The file is first taken into a directory of the program's own, made for
// this delete in the same directory (".klento-" and 16 hex digits, mode
// 0700), where nobody else can reach its name; it is deleted there once the
// name is seen to hold the held file, and the private directory goes. A
// file found there in its place goes back under the name. Catchable signals
// wait meanwhile. Where no directory can be made, only a directory that
// nobody else may write has the name deleted as it stands.
std::optional<HostFailure> delete_held_name(int directory, const std::string& name,
                                            const FileId& held, FileSeam& seam);

}  // namespace platform
