// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/cell_style.h"

#include <array>
#include <cassert>
#include <cstdio>

namespace platform::terminal {

namespace {

// VGA colour order (blue is 1, red 4) to ANSI order (red is 1, blue 4).
constexpr std::array<uint8_t, 8> kAnsiOfVga{0, 4, 2, 6, 1, 5, 3, 7};
// xterm-256 colours whose RGB values are those of the VGA palette; they
// come from the colour cube and grey ramp, which terminal themes leave alone.
constexpr std::array<uint8_t, 16> kXtermOfVga{16,  19, 34, 37, 124, 127, 130, 248,
                                              240, 63, 83, 87, 203, 207, 227, 231};

// The VGA palette's red, green and blue of each colour.
struct VgaRgb {
    uint8_t red, green, blue;
};
constexpr std::array<VgaRgb, 16> kVgaRgb{{{0x00, 0x00, 0x00},
                                          {0x00, 0x00, 0xAA},
                                          {0x00, 0xAA, 0x00},
                                          {0x00, 0xAA, 0xAA},
                                          {0xAA, 0x00, 0x00},
                                          {0xAA, 0x00, 0xAA},
                                          {0xAA, 0x55, 0x00},
                                          {0xAA, 0xAA, 0xAA},
                                          {0x55, 0x55, 0x55},
                                          {0x55, 0x55, 0xFF},
                                          {0x55, 0xFF, 0x55},
                                          {0x55, 0xFF, 0xFF},
                                          {0xFF, 0x55, 0x55},
                                          {0xFF, 0x55, 0xFF},
                                          {0xFF, 0xFF, 0x55},
                                          {0xFF, 0xFF, 0xFF}}};

constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kBlack = 0;

int foreground_count(ColourMode mode) {
    return mode == ColourMode::Ansi8 ? 8 : 16;
}

}  // namespace

ColourMode colour_mode_for(int colours, int pairs) {
    if (colours >= 256 && pairs >= pair_count(ColourMode::Xterm256)) return ColourMode::Xterm256;
    if (colours >= 16 && pairs >= pair_count(ColourMode::Ansi16)) return ColourMode::Ansi16;
    if (colours >= 8 && pairs >= pair_count(ColourMode::Ansi8)) return ColourMode::Ansi8;
    return ColourMode::Monochrome;
}

CellStyle style_for(uint8_t attribute, ColourMode mode) {
    CellStyle style;
    auto foreground = static_cast<uint8_t>(attribute & 0x0F);
    auto background = static_cast<uint8_t>(attribute >> 4 & 0x07);
    style.blink = (attribute & 0x80) != 0;
    switch (mode) {
        case ColourMode::Monochrome: {
            // The monochrome adapter knows black on black (nothing shown),
            // black on light grey (reverse) and foreground 1 on black
            // (underline); everything else is normal, bit 3 bright.
            uint8_t base = foreground & 0x07;
            style.hidden = base == 0 && background == 0;
            style.reverse = base == 0 && background == kLightGrey;
            style.underline = base == 1 && background == 0;
            style.bold = (foreground & 0x08) != 0 && !style.hidden;
            style.blink = style.blink && !style.hidden;
            break;
        }
        case ColourMode::Ansi8:
            style.foreground = foreground & 0x07;
            style.background = background;
            style.bold = (foreground & 0x08) != 0;
            break;
        case ColourMode::Ansi16:
        case ColourMode::Xterm256:
            style.foreground = foreground;
            style.background = background;
            break;
    }
    return style;
}

int terminal_colour(uint8_t vga_colour, ColourMode mode) {
    assert(vga_colour < 16);
    switch (mode) {
        case ColourMode::Xterm256:
            return kXtermOfVga[vga_colour];
        case ColourMode::Ansi16:
            return kAnsiOfVga[vga_colour & 0x07] + (vga_colour & 0x08);
        case ColourMode::Ansi8:
            return kAnsiOfVga[vga_colour & 0x07];
        case ColourMode::Monochrome:
            break;
    }
    return 0;
}

std::string x_colour_of(uint8_t vga_colour) {
    assert(vga_colour < 16);
    const VgaRgb& rgb = kVgaRgb[vga_colour];
    char text[16];
    std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", rgb.red, rgb.green, rgb.blue);
    return text;
}

int pair_count(ColourMode mode) {
    if (mode == ColourMode::Monochrome) return 0;
    return foreground_count(mode) * 8;
}

int pair_number(const CellStyle& style, ColourMode mode) {
    if (mode == ColourMode::Monochrome) return 0;
    int fgs = foreground_count(mode);
    int index = style.background * fgs + style.foreground;
    // Light grey on black and black on black trade places.
    int light_grey_on_black = kBlack * fgs + kLightGrey;
    if (index == light_grey_on_black) return 0;
    if (index == 0) return light_grey_on_black;
    return index;
}

}  // namespace platform::terminal
