// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

enum class Adapter { Vga, Cga, Mda };

struct CursorPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The text-mode adapter: 80x25 cells (character in the low byte, attribute in
// the high byte), the BIOS cursor of page 0, the console's teletype, and the
// probes a program uses to find out which adapter it runs on.
class TextScreen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr int kCells = kRows * kColumns;
    static constexpr uint16_t kColourSegment = 0xB800;
    static constexpr uint16_t kMonoSegment = 0xB000;

    explicit TextScreen(Adapter adapter = Adapter::Vga);

    Adapter adapter() const { return m_adapter; }

    using TextMemory = std::span<uint16_t, kCells>;

    // Text memory as seen at a segment, one page of cells. Only the adapter's
    // own segment is wired to the display; stores to the other land in
    // unconnected memory. A span, so that a store past the last cell is
    // caught where the library checks bounds (the sanitize build): the two
    // arrays lie side by side.
    TextMemory segment(uint16_t segment);

    const std::array<uint16_t, kCells>& cells() const { return m_cells; }
    uint16_t cell(int row, int column) const { return m_cells[row * kColumns + column]; }
    uint8_t character(int row, int column) const { return cell(row, column) & 0xFF; }
    uint8_t attribute(int row, int column) const { return cell(row, column) >> 8; }
    void set_cell(int row, int column, uint16_t value) { m_cells[row * kColumns + column] = value; }

    // INT 10h function 02h / 03h. Row 25 places the cursor just below the
    // screen, where nobody sees it.
    void set_cursor(int row, int column);
    CursorPosition cursor() const { return m_cursor; }
    bool cursor_visible() const { return m_cursor.row < kRows && m_cursor.column < kColumns; }

    // INT 10h function 06h with a line count of 0: blank rows and columns of a window.
    void clear_window(int top, int left, int bottom, int right, uint8_t attribute);
    // INT 10h function 08h: character and attribute at the cursor.
    uint16_t read_at_cursor() const;

    // The console's teletype (DOS character output): carriage return, line
    // feed, backspace, wrap at column 80 and scroll at the bottom. Characters
    // are written without touching the cell's attribute. BEL is the caller's.
    void teletype(uint8_t character);

    // Adapter probes.
    // INT 10h function 12h, subfunction 10h: true when the subfunction came back changed.
    bool ega_information_present() const { return m_adapter == Adapter::Vga; }
    // BIOS data area: the byte at 0040:0087 and the word at 0040:0063.
    uint8_t bios_video_control() const { return 0x60; }
    uint16_t bios_crtc_base_port() const { return m_adapter == Adapter::Mda ? 0x3B4 : 0x3D4; }
    // Port input from the CRT status register; bit 0 alternates as retraces come and go.
    uint8_t read_status_port(uint16_t port);

  private:
    void scroll_up(uint8_t attribute);

    Adapter m_adapter;
    std::array<uint16_t, kCells> m_cells{};
    std::array<uint16_t, kCells> m_unconnected{};
    CursorPosition m_cursor{};
    uint8_t m_retrace = 0;
};

}  // namespace platform
