// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "purge/purge_file.h"
#include "purge/purge_progress.h"
#include "purge/purge_record.h"
#include "shell/program.h"

namespace purge {

// The purges of a command's targets, several files in flight at once so that
// their commits wait on the disk together, each file finished and told in
// the order of the targets, as if one were purged after the other.
class PurgeFlight {
  public:
    PurgeFlight(shell::Program& program, PurgeRecord& record);

    // Begins the named file's purge, and finishes the files before it as
    // far as room and order ask. Throws FileFailure, as finish_all.
    void purge(std::string_view name);
    // Finishes every file in flight. A failure that ends the command throws
    // FileFailure, after which cut_short tells the rest.
    void finish_all();
    // After a FileFailure: the failed file and those begun after it, which
    // are closed as they stand and not deleted, go into the record.
    void cut_short(platform::FailureReason reason);

    // Whether any file was overwritten, and whether any name was deleted.
    bool overwritten() const { return m_overwritten; }
    bool deleted() const { return m_deleted; }

  private:
    void finish_first();

    shell::Program& m_program;
    PurgeRecord& m_record;
    FlightNote m_note;
    struct InFlight {
        std::unique_ptr<FilePurge> file;
        // Refused while files before it were in flight: asked again at its turn.
        bool ask_again = false;
    };
    std::deque<InFlight> m_files;
    bool m_overwritten = false;
    bool m_deleted = false;
};

}  // namespace purge
