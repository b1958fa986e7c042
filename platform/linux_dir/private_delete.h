// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/linux_dir/file_seam.h"
#include "platform/linux_dir/file_status.h"
#include "platform/linux_dir/host_failure.h"

namespace platform {

class PrivateDirectory;

// Deletes names of the directory only while they lead to the held file,
// also against another user who may write the directory and watches it.
// Each file is first taken into a directory of the program's own in the
// same directory (".klento-" and 16 hex digits, mode 0700), where nobody
// else can reach its name; it is deleted there once the name is seen to
// hold the held file. A file found there in its place goes back under the
// name. Catchable signals wait meanwhile. Where no directory can be made,
// only a directory that nobody else may write has the name deleted as it
// stands.
//
// The deletes of a run (a command's) share one such directory: made at the
// first, checked through its handle before each, removed at the run's end
// or by an ending signal's handler (remove_kept_private_directory), so
// that between two deletes it stands empty. Outside a run, each delete
// makes its own and removes it.
class PrivateDeletes {
  public:
    PrivateDeletes(int directory, FileSeam& seam);
    ~PrivateDeletes();
    PrivateDeletes(const PrivateDeletes&) = delete;
    PrivateDeletes& operator=(const PrivateDeletes&) = delete;

    void begin_run() { m_in_run = true; }
    void end_run();

    std::optional<HostFailure> delete_held_name(const std::string& name, const FileId& held);
    // The name of the directory that the run keeps, while one stands: none
    // of the directory's own entries.
    const std::string* kept_name() const;

  private:
    // A new directory for the run, in place of the one it kept, if any.
    PrivateDirectory& make_kept(const FileId& directory_id);
    void drop_kept();

    int m_directory;
    FileSeam& m_seam;
    bool m_in_run = false;
    std::unique_ptr<PrivateDirectory> m_kept;
    bool m_known_to_handler = false;
};

// Removes the directory that a run keeps, if its name still leads to it:
// for the handler of a signal that ends the program (async-signal-safe).
void remove_kept_private_directory();

}  // namespace platform
