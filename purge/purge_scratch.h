// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "shell/program.h"

namespace purge {

// The purge command's state for one pass.
struct PurgeScratch {
    // Files that the purge command overwrote and deleted.
    uint32_t purged_count = 0;
};

inline PurgeScratch& purge_scratch(shell::Program& program) {
    return shell::command_scratch<PurgeScratch>(program);
}

}  // namespace purge
