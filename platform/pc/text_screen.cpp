// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/text_screen.h"

#include <algorithm>

namespace platform {

namespace {
constexpr uint16_t kBlank = 0x0720;
}

TextScreen::TextScreen(Adapter adapter) : m_adapter(adapter) {
    m_cells.fill(kBlank);
    m_unconnected.fill(kBlank);
}

TextScreen::TextMemory TextScreen::segment(uint16_t segment) {
    uint16_t own = m_adapter == Adapter::Mda ? kMonoSegment : kColourSegment;
    return segment == own ? TextMemory(m_cells) : TextMemory(m_unconnected);
}

void TextScreen::set_cursor(int row, int column) {
    m_cursor = {std::clamp(row, 0, kRows), std::clamp(column, 0, kColumns - 1)};
}

void TextScreen::clear_window(int top, int left, int bottom, int right, uint8_t attribute) {
    uint16_t blank = static_cast<uint16_t>(attribute << 8 | 0x20);
    for (int row = std::max(top, 0); row <= std::min(bottom, kRows - 1); ++row) {
        for (int column = std::max(left, 0); column <= std::min(right, kColumns - 1); ++column) {
            set_cell(row, column, blank);
        }
    }
}

uint16_t TextScreen::read_at_cursor() const {
    if (!cursor_visible()) return kBlank;
    return cell(m_cursor.row, m_cursor.column);
}

void TextScreen::scroll_up(uint8_t attribute) {
    std::copy(m_cells.begin() + kColumns, m_cells.end(), m_cells.begin());
    uint16_t blank = static_cast<uint16_t>(attribute << 8 | 0x20);
    std::fill(m_cells.end() - kColumns, m_cells.end(), blank);
}

void TextScreen::teletype(uint8_t character) {
    // A parked cursor writes as if it stood on the bottom row.
    int row = std::min(m_cursor.row, kRows - 1);
    int column = m_cursor.column;
    auto line_feed = [&] {
        if (row < kRows - 1) {
            ++row;
        } else {
            // The BIOS fills the new row with the attribute under the cursor.
            scroll_up(attribute(row, column));
        }
    };
    switch (character) {
        case 0x0D:
            column = 0;
            break;
        case 0x0A:
            line_feed();
            break;
        case 0x08:
            if (column > 0) --column;
            break;
        default: {
            uint16_t& cell_ref = m_cells[row * kColumns + column];
            cell_ref = static_cast<uint16_t>((cell_ref & 0xFF00) | character);
            if (++column == kColumns) {
                column = 0;
                line_feed();
            }
        }
    }
    m_cursor = {row, column};
}

uint8_t TextScreen::read_status_port(uint16_t port) {
    if (port != 0x3DA && port != 0x3BA) return 0xFF;
    m_retrace ^= 1;
    return m_retrace;
}

}  // namespace platform
