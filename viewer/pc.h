// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/text_screen.h"

namespace viewer {

// The few BIOS and DOS services the viewer uses, in its own terms.
class Pc {
  public:
    explicit Pc(platform::Machine& machine) : m_machine(machine) {}

    // Blanks the whole screen in light grey on black, cursor to the top left.
    void clear_screen();
    void set_cursor(int row, int column);
    // Through DOS character output: the characters take the attributes on screen.
    void print_text(std::string_view text);
    void beep();
    platform::Keystroke read_key() { return m_machine.read_key(); }
    // The colour text memory, 80 cells a row.
    platform::TextScreen::TextMemory text_memory();

  private:
    platform::Machine& m_machine;
};

}  // namespace viewer
