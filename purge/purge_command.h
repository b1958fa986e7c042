// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/program.h"

namespace purge {

// P: chooses files by pattern or by their marks, asks once, purges each.
void purge_command(shell::Program& program);

}  // namespace purge
