// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "shell/program.h"

namespace dirlist {

// The file browser's state for one command.
struct BrowserScratch {
    // The window on the directory list: the offset of the DirRecord in row 0.
    uint16_t window_top = 0;
    uint16_t bar_number = 0;
    uint8_t bar_row = 0;
    bool at_end = false;
    bool home_run = false;
    bool end_run = false;
    uint8_t pending_up = 0;
    uint8_t pending_down = 0;
    // Where each value of the panel that can get shorter ended at its last
    // draw, so that a shorter one leaves no character of the old behind.
    std::array<uint8_t, 3> value_end{};
    // The bar record that could not be opened for its date and time at the
    // last draw: it is not tried again while the bar stays on it.
    bool bar_unreadable = false;
    uint16_t unreadable_record = 0;
};

inline BrowserScratch& browser_scratch(shell::Program& program) {
    return shell::command_scratch<BrowserScratch>(program);
}

}  // namespace dirlist
