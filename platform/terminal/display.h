// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/text_screen.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/terminal_features.h"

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

// The blinking cells' two looks, as the VGA alternates them: 16 frames
// each at 70 frames a second.
enum class BlinkPhase { Shown, Hidden };
constexpr int64_t kBlinkPhaseMs = 229;
BlinkPhase blink_phase_at(int64_t ms);
int64_t next_blink_change_ms(int64_t ms);

// The terminal as the adapter's display, through ncursesw: alternate
// screen, raw input modes with the signal keys kept, the application
// keypad, and the 80x25 cells drawn at the top left in the best colours
// and glyphs that the terminal and the locale allow, with the PC's cursor
// (a blinking underline in a colour that shows on its cell) where the
// terminal can be told. Where the terminal does not blink text, the display
// blinks the blinking cells itself, in the phase it is given. Only one at
// a time.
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
    const TerminalFeatures& features() const { return m_features; }
    // Where the terminal's answers tell more than TERM: everything is drawn
    // afresh by the next present, and the leave sequence changes.
    void set_features(const TerminalFeatures& features);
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
    // Where the display blinks cells itself: the phase of the next present,
    // and whether the screen shows blinking cells, which then need it.
    void set_blink_phase(BlinkPhase phase) { m_blink_phase = phase; }
    BlinkPhase blink_phase_drawn() const { return m_blink_phase_drawn; }
    bool blinks_cells_of(const TextScreen& screen) const;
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
    void take_features(const TerminalFeatures& features);
    void draw_row(const TextScreen& screen, int row, int terminal_row);
    void draw_notice();
    void show_cursor_as_the_pc(const TextScreen& screen);
    void write_past_ncurses(const std::string& bytes);

    TerminalStreams m_streams;
    screen* m_screen = nullptr;
    ColourMode m_mode = ColourMode::Monochrome;
    TerminalFeatures m_features;
    BlinkPhase m_blink_phase = BlinkPhase::Shown;
    BlinkPhase m_blink_phase_drawn = BlinkPhase::Shown;
    bool m_cursor_shaped = false;
    bool m_cursor_was_visible = false;
    std::string m_cursor_colour;  // as last set; empty while the terminal's own
    bool m_unicode = false;
    bool m_hides_cursor = false;
    bool m_large_enough = false;
    bool m_redraw_all = true;
    int m_first_row = 0;
    std::string m_leave_modes;  // the leave sequence but for the cursor's look
    std::string m_leave;
    std::string m_clear_after_leaving;
    std::array<uint16_t, TextScreen::kCells> m_shown{};
};

}  // namespace platform::terminal
