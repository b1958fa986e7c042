// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform::terminal {

// The bytes of a string capability of the current terminal, padding
// worked out; empty where the terminal has none.
std::string capability_bytes(const char* name);

}  // namespace platform::terminal
