// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.h"

namespace console {

// The program's only way of putting text on the screen: cells stored
// straight into text memory at its own text cursor, in the current
// attribute, driven by markup strings.
class ScreenWriter {
  public:
    explicit ScreenWriter(platform::Machine& machine) : m_machine(machine) {}

    // Chooses video memory, snow wait and the first attribute; once, before any output.
    void detect_adapter();

    // Handles every byte up to END, then shows the hardware cursor at the
    // text cursor if the string held SHOWCUR, else parks it.
    void print_markup(std::string_view markup);
    // The character, SHOWCUR, END.
    void print_char(uint8_t character);
    // The byte as a character cell whatever its value, then the hardware
    // cursor shown after it: text that comes from the user is never markup.
    void print_glyph(uint8_t character);
    // Every byte before the terminating zero, through print_char.
    void print_zero_terminated(const char* text);
    // Pairs of (character, count), ended by a character of 00h.
    void print_run_length(std::span<const uint8_t> line);

    void set_cursor(int row, int column);
    void set_attribute(uint8_t attribute) { m_attribute = attribute; }
    void save_cursor() { m_saved_row = m_row, m_saved_column = m_column; }
    void restore_cursor() { set_cursor(m_saved_row, m_saved_column); }
    void park_cursor();
    // Blanks in 0x07 from the position to the cell before the bottom-right
    // one, then returns the cursor there; the attribute stays 0x07.
    void clear_to_end_of_screen(int row, int column);

    uint16_t video_segment() const { return m_video_segment; }
    uint8_t attribute() const { return m_attribute; }
    int row() const { return m_row; }
    int column() const { return m_column; }

  private:
    void handle_byte(uint8_t byte);
    void store_cell(uint8_t character);
    void new_line();
    void clear_screen();

    platform::Machine& m_machine;
    uint16_t m_video_segment = platform::TextScreen::kColourSegment;
    uint16_t m_cell_offset = 0;
    int m_column = 0;
    int m_row = 0;
    uint8_t m_attribute = 0x07;
    bool m_snow_wait = false;
    uint16_t m_status_port = 0;
    bool m_attribute_pending = false;
    bool m_show_cursor = false;
    int m_saved_row = 0;
    int m_saved_column = 0;
};

}  // namespace console
