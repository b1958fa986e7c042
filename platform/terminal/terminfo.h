// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform::terminal {

// The bytes of a string capability of the current terminal, padding
// worked out; empty where the terminal has none.
std::string capability_bytes(const char* name);

// The entry that shows TERM's terminal in 256 colours, "TERM-256color",
// where it exists and TERM's own entry has some colours, but fewer; else
// empty. A TERM that names its own depth (xterm-16color, xterm-mono, vt100)
// has none. Call it before the display takes the terminal.
std::string richer_colour_entry(const std::string& term);

}  // namespace platform::terminal
