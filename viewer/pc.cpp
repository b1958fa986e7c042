// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/pc.h"

#include "platform/pc/text_screen.h"

namespace viewer {

void Pc::clear_screen() {
    m_machine.screen().clear_window(0, 0, 24, 79, 0x07);
    set_cursor(0, 0);
}

void Pc::set_cursor(int row, int column) {
    m_machine.screen().set_cursor(row, column);
}

void Pc::print_text(std::string_view text) {
    // Sent one by one, so a '$' in a file name prints like any other character.
    for (char c : text) m_machine.character_out(static_cast<uint8_t>(c));
}

void Pc::beep() {
    // DOS string output stops at the '$' and does not print it, so only the bell goes out.
    m_machine.print_string("\a$");
}

platform::TextScreen::TextMemory Pc::text_memory() {
    return m_machine.screen().segment(platform::TextScreen::kColourSegment);
}

}  // namespace viewer
