// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/program.h"

namespace shell {

// O: sets the overwrite character.
void set_overwrite_character(Program& program);
// V: shows the important message.
void show_important_message(Program& program);

}  // namespace shell
