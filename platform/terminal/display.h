// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/text_screen.h"
#include "platform/terminal/cell_style.h"

struct screen;  // ncurses' SCREEN

namespace platform::terminal {

// The terminal that a display drives: the program's standard input and
// output, or in a test a pseudo-terminal.
// NO_COLOR set and not empty asks every program for no colours.
bool colours_declined();

struct TerminalStreams {
    std::FILE* input = stdin;
    std::FILE* output = stdout;
};

// The terminal as the adapter's display, through ncursesw: alternate
// screen, raw input modes with the signal keys kept, the application
// keypad, and the 80x25 cells drawn at the top left in the best colours
// and glyphs that the terminal and the locale allow. Only one at a time.
class Display {
  public:
    // Takes the terminal over, as TERM describes it or as another terminfo
    // entry does.
    explicit Display(TerminalStreams streams = {}, const std::string& entry = {});
    // Gives it back as it was.
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    ColourMode colour_mode() const { return m_mode; }
    // What gives the terminal back besides its modes, for a signal handler.
    const std::string& leave_sequence() const { return m_leave; }
    // What clears the screen once the terminal is given back, where the
    // program drew on the shell's own screen (no alternate screen); else
    // nothing, as leaving the alternate screen shows the shell's again.
    const std::string& clear_after_leaving() const { return m_clear_after_leaving; }

    // Shows the cells that changed since the last frame, and the cursor;
    // or, while the terminal is too small, a notice asking for 80x24. On 24
    // rows the bottom row is left out while it is blank, else the top row.
    void present(const TextScreen& screen);
    // Whether the terminal has room for 80x24.
    bool large_enough() const { return m_large_enough; }
    // Whether glyphs are drawn in Unicode, rather than in the terminal's
    // line drawing and ASCII.
    bool unicode() const { return m_unicode; }
    // After a change of window size: takes the new size; everything is
    // drawn afresh by the next present.
    void resize();
    // After the program was stopped and continued: takes the terminal
    // again; everything is drawn afresh by the next present.
    void resume();
    void bell();

  private:
    void draw_row(const TextScreen& screen, int row, int terminal_row);
    void draw_notice();

    TerminalStreams m_streams;
    screen* m_screen = nullptr;
    ColourMode m_mode = ColourMode::Monochrome;
    bool m_unicode = false;
    bool m_hides_cursor = false;
    bool m_large_enough = false;
    bool m_redraw_all = true;
    int m_first_row = 0;
    std::string m_leave;
    std::string m_clear_after_leaving;
    std::array<uint16_t, TextScreen::kCells> m_shown{};
};

}  // namespace platform::terminal
