// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

// What a terminal does beyond what ncurses drives for us: the cursor's shape
// (DECSCUSR) and colour (OSC 12), and whether it blinks text (SGR 5). Found
// from TERM and its terminfo entry; the terminal's answers at start can
// correct them (a terminal that names itself), as long as the display is told.
struct TerminalFeatures {
    // Bytes that make the cursor a blinking underline, and give the
    // terminal's own shape back; both empty where its shape cannot be set.
    std::string underline_cursor;
    std::string own_cursor_shape;
    // The cursor colour: the bytes before and after an X colour name
    // ("rgb:aa/aa/aa"), and what gives the terminal's own
    // colour back; all empty where it cannot be set.
    std::string cursor_colour_start;
    std::string cursor_colour_end;
    std::string own_cursor_colour;
    // Whether SGR 5 blinks text there; where not, the display blinks the
    // blinking cells itself.
    bool blinks_text = true;
};

// For the terminal of TERM (term), whose terminfo entry is the current one.
TerminalFeatures features_for(std::string_view term);

}  // namespace platform::terminal
