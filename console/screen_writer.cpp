// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_writer.h"

#include <cassert>

#include "console/markup.h"

namespace console {

namespace {
using namespace markup::code;
// Stores characters as cells in text memory and interprets the control bytes mixed in with them.
// print_markup and print_run_length pass bytes to handle_byte, which moves the cursor, changes the
// attribute or stores a cell; print_glyph goes to store_cell directly. Row, column and cell offset
// have to agree: set_cursor sets them together with the hardware cursor, while store_cell advances
// only the writer's own position.
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint16_t kMonoStatusPort = 0x3BA;
constexpr uint8_t kEgaNotActive = 0x08;
constexpr int kLastRow = platform::TextScreen::kRows - 1;
constexpr int kLastColumn = platform::TextScreen::kColumns - 1;
}  // namespace

void ScreenWriter::detect_adapter() {
    platform::TextScreen& screen = m_machine.screen();
    if (screen.ega_information_present() && (screen.bios_video_control() & kEgaNotActive) == 0) {
        return;
    }
    // The status port lies 6 above the CRTC base: 3B4h gives 3BAh on monochrome, 3D4h gives 3DAh
    // on colour.
    m_status_port = screen.bios_crtc_base_port() + 6;
    if (m_status_port == kMonoStatusPort) {
        m_video_segment = platform::TextScreen::kMonoSegment;
        return;
    }
    // The high byte of a cell is its attribute, so output goes on in the colours found at the
    // cursor.
    m_attribute = screen.read_at_cursor() >> 8;
    m_snow_wait = true;
}

void ScreenWriter::print_markup(std::string_view markup) {
    m_show_cursor = false;
    for (char c : markup) {
        uint8_t byte = static_cast<uint8_t>(c);
        // Right after ATTR a 00h is the attribute, so it must reach handle_byte.
        if (byte == kEnd && !m_attribute_pending) break;
        handle_byte(byte);
    }
    if (m_show_cursor) {
        set_cursor(m_row, m_column);
    } else {
        park_cursor();
    }
}

void ScreenWriter::print_char(uint8_t character) {
    const char markup[] = {static_cast<char>(character), static_cast<char>(kShowCursor),
                           static_cast<char>(kEnd)};
    print_markup(std::string_view(markup, sizeof markup));
}

void ScreenWriter::print_glyph(uint8_t character) {
    store_cell(character);
    set_cursor(m_row, m_column);
}

void ScreenWriter::print_zero_terminated(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) print_char(static_cast<uint8_t>(*p));
}

void ScreenWriter::print_run_length(std::span<const uint8_t> line) {
    // The pair (2Dh, 3) gives three hyphens; a lone last byte is dropped.
    for (std::size_t i = 0; i + 1 < line.size() && line[i] != 0x00; i += 2) {
        for (int n = 0; n < line[i + 1]; ++n) handle_byte(line[i]);
    }
}

void ScreenWriter::set_cursor(int row, int column) {
    // The cell offset addresses text memory directly; off the screen it would
    // store outside it.
    assert(row >= 0 && row <= kLastRow && column >= 0 && column <= kLastColumn);
    m_machine.screen().set_cursor(row, column);
    m_cell_offset = static_cast<uint16_t>((row * platform::TextScreen::kColumns + column) * 2);
    m_row = row;
    m_column = column;
}

void ScreenWriter::park_cursor() {
    // One row below the screen hides the hardware cursor; m_row and m_column stay, so later cells
    // go on from the old position.
    m_machine.screen().set_cursor(platform::TextScreen::kRows, 0);
}

void ScreenWriter::clear_to_end_of_screen(int row, int column) {
    set_cursor(row, column);
    m_attribute = 0x07;
    // Stops on reaching the bottom-right cell without filling it, since a store there would wrap
    // through new_line and scroll the screen.
    do {
        handle_byte(' ');
    } while (m_row < kLastRow || m_column < kLastColumn);
    set_cursor(row, column);
}

void ScreenWriter::handle_byte(uint8_t byte) {
    if (byte == kAttr) {
        m_attribute_pending = true;
    } else if (m_attribute_pending) {
        m_attribute_pending = false;
        m_attribute = byte;
    } else if (byte == kCls) {
        clear_screen();
    } else if (byte == kHome) {
        set_cursor(0, 0);
    } else if (byte == kNewLine) {
        new_line();
    } else if (byte == kDown) {
        if (m_row < kLastRow) set_cursor(m_row + 1, m_column);
    } else if (byte == kUp) {
        if (m_row > 0) set_cursor(m_row - 1, m_column);
    } else if (byte == kLeft) {
        if (m_column > 0) set_cursor(m_row, m_column - 1);
    } else if (byte == kRight) {
        // From the bottom-right cell there is no next row; the cursor stays on screen.
        if (m_column < kLastColumn) {
            set_cursor(m_row, m_column + 1);
        } else if (m_row < kLastRow) {
            set_cursor(m_row + 1, 0);
        }
    } else if (byte == kShowCursor) {
        m_show_cursor = true;
    } else {
        store_cell(byte);
    }
}

void ScreenWriter::store_cell(uint8_t character) {
    if (m_snow_wait) {
        // Bit 0 set means that the display is in retrace, when a store causes no snow.
        while ((m_machine.screen().read_status_port(m_status_port) & 0x01) == 0) {
        }
    }
    const platform::TextScreen::TextMemory memory = m_machine.screen().segment(m_video_segment);
    memory[m_cell_offset / 2] = static_cast<uint16_t>(m_attribute << 8 | character);
    m_cell_offset += 2;
    ++m_column;
    if (m_column > kLastColumn) new_line();
}

void ScreenWriter::new_line() {
    // Carriage return and line feed act from the hardware cursor, so it must be on the writer's
    // row here. The position is read back because a line feed on the bottom row scrolls instead of
    // moving down.
    m_machine.character_out(kNewLine);
    m_machine.character_out(kLineFeed);
    platform::CursorPosition at = m_machine.screen().cursor();
    set_cursor(at.row, at.column);
}

void ScreenWriter::clear_screen() {
    m_machine.screen().clear_window(0, 0, kLastRow, kLastColumn, m_attribute);
    set_cursor(0, 0);
}

}  // namespace console
