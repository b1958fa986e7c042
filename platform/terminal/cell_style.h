// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace platform::terminal {

// How a terminal can show the adapter's colours.
enum class ColourMode {
    Monochrome,  // no colours: attributes as a monochrome adapter shows them
    Ansi8,       // 8 colours; bold stands for the bright foregrounds
    Ansi16,      // the 16 ANSI colours, in the terminal's own shades
    Xterm256,    // the 16 VGA colours exactly, from xterm's 256-colour cube
};

// The best mode for a terminal's number of colours and colour pairs.
ColourMode colour_mode_for(int colours, int pairs);

// How one attribute byte (blink in bit 7, background in bits 4-6,
// foreground in bits 0-3) is drawn in a mode. The colours are VGA colour
// numbers; in Ansi8 the foreground loses its intensity bit to `bold`.
struct CellStyle {
    uint8_t foreground = 7;
    uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool hidden = false;  // the cell shows as a blank
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle style_for(uint8_t attribute, ColourMode mode);

// The terminal's colour number that shows a VGA colour (0-15) in a colour mode.
int terminal_colour(uint8_t vga_colour, ColourMode mode);

// The X colour name of a VGA colour (0-15) as the VGA's palette
// has it: "rgb:aa/55/00" for brown.
std::string x_colour_of(uint8_t vga_colour);

// Colour pairs: one for each foreground and background a mode can show,
// numbered from 0 to pair_count - 1. Pair 0 cannot be defined, only
// assumed, so it is light grey on black, the colours of a cleared screen;
// that lets an 8-colour terminal's 64 pairs cover all 8 x 8 combinations.
int pair_count(ColourMode mode);
int pair_number(const CellStyle& style, ColourMode mode);

}  // namespace platform::terminal
