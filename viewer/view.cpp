// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/view.h"

#include <algorithm>
#include <cassert>

#include "platform/pc/scan_codes.h"
#include "viewer/page.h"

namespace viewer {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCarriageReturn = 0x0D;
// A screen cell is a 16-bit word: attribute in the high byte, character in the low byte.
constexpr uint16_t kTextAttribute = 0x1B;
constexpr uint16_t kLineEndMarker = 0x1F << 8 | 0xAE;
constexpr uint16_t kStatusBarBlank = 0x5F << 8 | 0x20;
// Straight below the text area, rows 0 to 21, so page text never lands on the bar.
constexpr int kStatusRow = 22;
constexpr int kStatusColumn = 5;
constexpr std::size_t kTextCells = page::kViewRows * page::kRowCells;
constexpr uint16_t kRow = page::kRowCells;
constexpr int kPageSteps = page::kViewRows;

class View {
  public:
    View(Pc& pc, std::span<const uint8_t> page, uint16_t scroll_limit, std::string_view name)
        : m_pc(pc), m_page(page), m_scroll_limit(scroll_limit), m_name(name) {}

    void up(int steps) {
        for (int i = 0; i < steps; ++i) {
            // The top moves by whole rows from 0, so it is a multiple of 80 and reaches 0 exactly,
            // without wrapping below it.
            if (m_top != 0) m_top -= kRow;
        }
    }

    void down(int steps) {
        for (int i = 0; i < steps; ++i) {
            // The limit must be a multiple of 80, as lay_out returns it; the top then stops
            // exactly on it, even in the middle of a page step.
            if (m_top < m_scroll_limit) m_top += kRow;
        }
    }

    // Rewrites the text area and prints the status texts over the status bar.
    void redraw() {
        // Holds at the largest limit lay_out gives: 63760 + 1760 = 65520 cells, within a 64 KiB
        // page.
        assert(m_top + kTextCells <= m_page.size());
        const platform::TextScreen::TextMemory memory = m_pc.text_memory();
        for (std::size_t i = 0; i < kTextCells; ++i) {
            uint8_t c = m_page[m_top + i];
            // Lay_out drops line feeds but keeps carriage returns as cells, so each one shows here
            // as a marker.
            memory[i] = c == kCarriageReturn ? kLineEndMarker
                                             : static_cast<uint16_t>(kTextAttribute << 8 | c);
        }
        m_pc.set_cursor(kStatusRow, kStatusColumn);
        m_pc.print_text(" Current file, \"");
        m_pc.print_text(m_name);
        // The line break moves the key help to row 23, below the bar.
        m_pc.print_text("\"  press Enter for next \"*.DOC\" (if)\r\n");
        m_pc.print_text(" Command keys: Up, Dn, PgUp, PgDn, Esc = exit");
    }

  private:
    Pc& m_pc;
    std::span<const uint8_t> m_page;
    uint16_t m_scroll_limit;
    // A view of the caller's characters, which must outlive this object, as must the page.
    std::string_view m_name;
    uint16_t m_top = 0;
};

}  // namespace

ViewEnd show_view(Pc& pc, std::span<const uint8_t> page, uint16_t scroll_limit,
                  std::string_view name) {
    namespace scan = platform::scan;
    pc.clear_screen();
    // Must follow the clear, which would wipe the bar. Redraw prints over it without filling it
    // again, since the printed characters keep the attributes already there.
    std::ranges::fill(pc.text_memory().subspan(kStatusRow * page::kRowCells, page::kRowCells),
                      kStatusBarBlank);
    View view(pc, page, scroll_limit, name);
    view.redraw();
    for (;;) {
        platform::Keystroke key = pc.read_key();
        if (key.character == kEscape) return ViewEnd::Quit;
        switch (key.scan) {
            case scan::kEnter:
                return ViewEnd::Next;
            case scan::kPgDn:
                view.down(kPageSteps);
                break;
            case scan::kPgUp:
                view.up(kPageSteps);
                break;
            case scan::kDown:
                view.down(1);
                break;
            case scan::kUp:
                view.up(1);
                break;
            default:
                // Goes back to reading a key, so a key with no use here causes no redraw.
                continue;
        }
        view.redraw();
    }
}

}  // namespace viewer
