// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/page.h"

#include <algorithm>
#include <cassert>

namespace viewer::page {

namespace {
constexpr uint8_t kLineFeed = 0x0A;
constexpr std::size_t kEnd = kRows * kRowCells;
}  // namespace

void blank(std::span<uint8_t> cells) {
    assert(cells.size() >= kBlankCells);
    // Lay_out writes only text bytes, so the cells a line feed skips keep these blanks.
    std::fill_n(cells.begin(), kBlankCells, uint8_t{0x20});
}

uint16_t lay_out(std::span<const uint8_t> text, std::span<uint8_t> cells) {
    assert(cells.size() >= kEnd);
    std::size_t write = 0;
    std::size_t next_row = kRowCells;
    for (uint8_t byte : text) {
        if (byte == kLineFeed) {
            if (next_row == kEnd) break;
            write = next_row;
            next_row += kRowCells;
            continue;
        }
        // Wraps only when another byte comes: after exactly 80 bytes write and next_row are both
        // 80, and a line feed then goes to row 1 without leaving an empty row.
        if (write == next_row) {
            if (next_row == kEnd) break;
            next_row += kRowCells;
        }
        cells[write++] = byte;
    }
    // Text ending in row 0 leaves next_row at 80 and gives 240, the start of row 3.
    return static_cast<uint16_t>(std::min(next_row + 2 * kRowCells, std::size_t{kLastViewTop}));
}

}  // namespace viewer::page
