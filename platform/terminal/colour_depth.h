// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace platform::terminal {

// A terminal that shows 256 colours while TERM names its kind in general
// (xterm's own default TERM=xterm has 8): found by asking it at start, for
// its terminfo "colors" (XTGETTCAP), or by its version's answer where that
// names a terminal known to show 256 (xterm, tmux). Bytes in, the name of
// the entry to draw with out; no terminal of its own.
class ColourDepth {
  public:
    // richer_entry: the entry with 256 colours for TERM's terminal (see
    // richer_colour_entry); empty where there is none, and nothing is asked.
    explicit ColourDepth(std::string richer_entry);

    // What to ask, among the questions at start.
    std::string question() const;
    // Takes the terminal's answers; the entry to draw with from now on,
    // once they show 256 colours (only once).
    std::optional<std::string> take(const std::vector<TerminalReport>& reports);

  private:
    std::string m_richer_entry;
    bool m_taken = false;
};

}  // namespace platform::terminal
