// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/display.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/terminal/screen_text.h"
#include "platform/terminal/terminfo.h"

namespace platform::terminal {

namespace {

bool g_open = false;

// Who blinks the blinking cells.
enum class Blinker { Terminal, Display };

// How every byte and every attribute byte is drawn, worked out once.
struct Glyph {
    wchar_t character = L' ';
    attr_t extra = A_NORMAL;  // A_ALTCHARSET for the terminal's line drawing
};
struct Look {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    bool hidden = false;
};
std::array<Glyph, 256> g_glyphs;
std::array<Look, 256> g_looks;

Glyph glyph_for(uint8_t byte, bool unicode) {
    if (unicode) {
        auto character = static_cast<wchar_t>(cp437::unicode_for(byte));
        // A glyph that the locale takes as wide or unprintable would shift the row.
        if (wcwidth(character) == 1) return {character, A_NORMAL};
    }
    cp437::Fallback fallback = cp437::fallback_for(byte);
    if (fallback.kind == cp437::FallbackKind::LineDrawing) {
        // The terminal's own line character where its set has one, else
        // ncurses' ASCII stand-in: a letter sent in the line drawing set
        // that the terminal lacks shows as whatever it means there.
        const chtype drawn = NCURSES_ACS(fallback.code);
        return {static_cast<wchar_t>(drawn & A_CHARTEXT), drawn & A_ALTCHARSET};
    }
    return {static_cast<wchar_t>(static_cast<unsigned char>(fallback.code)), A_NORMAL};
}

Look look_for(uint8_t attribute, ColourMode mode, Blinker blinker) {
    CellStyle style = style_for(attribute, mode);
    Look look;
    if (style.bold) look.attributes |= A_BOLD;
    // Sent where ignored, SGR 5 may still show, as a bright background.
    if (style.blink && blinker == Blinker::Terminal) look.attributes |= A_BLINK;
    if (style.reverse) look.attributes |= A_REVERSE;
    if (style.underline) look.attributes |= A_UNDERLINE;
    look.pair = static_cast<short>(pair_number(style, mode));
    look.hidden = style.hidden;
    return look;
}

bool blinks(uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

// The PC draws its cursor in the foreground colour of its cell; where that
// is the background colour (an invisible blank), the cursor takes the
// colour of a cleared screen's text, or black on light grey.
uint8_t cursor_colour_on(uint8_t attribute) {
    const auto foreground = static_cast<uint8_t>(attribute & 0x0F);
    const auto background = static_cast<uint8_t>(attribute >> 4 & 0x07);
    constexpr uint8_t kLightGrey = 7;
    constexpr uint8_t kBlack = 0;
    if (foreground != background) return foreground;
    return background == kLightGrey ? kBlack : kLightGrey;
}

ColourMode set_up_colours() {
    if (colours_declined() || !has_colors() || start_color() != OK) return ColourMode::Monochrome;
    ColourMode mode = colour_mode_for(COLORS, COLOR_PAIRS);
    if (mode == ColourMode::Monochrome) return mode;
    // Pair 0 is assumed, not defined; the others are defined with the
    // terminal's colour numbers, leaving its palette as it is.
    assume_default_colors(terminal_colour(7, mode), terminal_colour(0, mode));
    for (int attribute = 0; attribute < 0x80; ++attribute) {
        CellStyle style = style_for(static_cast<uint8_t>(attribute), mode);
        int pair = pair_number(style, mode);
        if (pair != 0) {
            init_extended_pair(pair, terminal_colour(style.foreground, mode),
                               terminal_colour(style.background, mode));
        }
    }
    return mode;
}

// Raw input without echo, but Ctrl+C, Ctrl+\ and Ctrl+Z still signal;
// Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+O reach the program.
void set_input_modes(int input) {
    termios modes{};
    if (tcgetattr(input, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(input, TCSADRAIN, &modes);
    def_prog_mode();
}

}  // namespace

BlinkPhase blink_phase_at(int64_t ms) {
    return ms / kBlinkPhaseMs % 2 == 0 ? BlinkPhase::Shown : BlinkPhase::Hidden;
}

int64_t next_blink_change_ms(int64_t ms) {
    return (ms / kBlinkPhaseMs + 1) * kBlinkPhaseMs;
}

bool colours_declined() {
    const char* no_colour = std::getenv("NO_COLOR");
    return no_colour != nullptr && *no_colour != '\0';
}

Display::Display(TerminalStreams streams, const std::string& entry) : m_streams(streams) {
    assert(!g_open);
    std::setlocale(LC_CTYPE, "");
    m_unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // The window's size from the terminal, whatever LINES and COLUMNS say.
    use_tioctl(TRUE);
    m_screen = newterm(entry.empty() ? nullptr : entry.c_str(), m_streams.output, m_streams.input);
    if (m_screen == nullptr) throw std::runtime_error("cannot drive this terminal");
    g_open = true;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // the application keypad: its keys are told apart
    meta(stdscr, TRUE);
    // Draw every frame whole even while keys arrive.
    typeahead(-1);
    set_input_modes(fileno(m_streams.input));
    m_mode = set_up_colours();

    for (int i = 0; i < 256; ++i) g_glyphs[i] = glyph_for(static_cast<uint8_t>(i), m_unicode);
    m_hides_cursor = !capability_bytes("civis").empty();
    for (const char* name : {"op", "sgr0", "cnorm", "rmkx", "rmcup"}) {
        m_leave_modes += capability_bytes(name);
    }
    const char* term = std::getenv("TERM");
    take_features(features_for(term != nullptr ? term : ""));
    if (capability_bytes("smcup").empty()) m_clear_after_leaving = capability_bytes("clear");
    resize();
}

Display::~Display() {
    write_past_ncurses(m_features.own_cursor_shape + m_features.own_cursor_colour);
    endwin();
    delscreen(m_screen);
    std::fflush(m_streams.output);
    g_open = false;
}

void Display::take_features(const TerminalFeatures& features) {
    m_features = features;
    const Blinker blinker = m_features.blinks_text ? Blinker::Terminal : Blinker::Display;
    for (int i = 0; i < 256; ++i) g_looks[i] = look_for(static_cast<uint8_t>(i), m_mode, blinker);
    m_leave = m_features.own_cursor_shape + m_features.own_cursor_colour + m_leave_modes;
}

void Display::set_features(const TerminalFeatures& features) {
    write_past_ncurses(m_features.own_cursor_shape + m_features.own_cursor_colour);
    m_cursor_shaped = false;
    m_cursor_colour.clear();
    take_features(features);
    m_redraw_all = true;
}

bool Display::blinks_cells_of(const TextScreen& screen) const {
    if (m_features.blinks_text) return false;
    const auto& cells = screen.cells();
    return std::any_of(cells.begin(), cells.end(), [](uint16_t cell) {
        const auto attribute = static_cast<uint8_t>(cell >> 8);
        return blinks(attribute) && !g_looks[attribute].hidden;
    });
}

void Display::present(const TextScreen& screen) {
    if (!m_large_enough) {
        if (m_redraw_all) draw_notice();
        m_redraw_all = false;
        return;
    }
    const int first_row = first_shown_row(screen, LINES);
    if (first_row != m_first_row) {
        m_first_row = first_row;
        m_redraw_all = true;
    }
    if (m_redraw_all) {
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    const int last_row = std::min(TextScreen::kRows, first_row + LINES) - 1;
    const auto& cells = screen.cells();
    // Only the rows with blinking cells change with the phase, and of them
    // only those cells, which ncurses finds.
    const bool phase_changed = m_blink_phase != m_blink_phase_drawn;
    m_blink_phase_drawn = m_blink_phase;
    const auto has_blinking = [](auto first, auto last) {
        return std::any_of(first, last,
                           [](uint16_t cell) { return blinks(static_cast<uint8_t>(cell >> 8)); });
    };
    for (int row = first_row; row <= last_row; ++row) {
        auto first = cells.begin() + row * TextScreen::kColumns;
        auto last = first + TextScreen::kColumns;
        auto shown = m_shown.begin() + row * TextScreen::kColumns;
        if (m_redraw_all || !std::equal(first, last, shown) ||
            (phase_changed && !m_features.blinks_text && has_blinking(first, last))) {
            draw_row(screen, row, row - first_row);
            std::copy(first, first + TextScreen::kColumns, shown);
        }
    }
    const CursorPosition cursor = screen.cursor();
    if (screen.cursor_visible() && cursor.row >= first_row) {
        curs_set(1);
        wmove(stdscr, cursor.row - first_row, cursor.column);
    } else if (m_hides_cursor) {
        curs_set(0);
    } else {
        // A terminal that cannot hide its cursor shows it out of the way,
        // every frame: ncurses answers ERR only to the first curs_set(0).
        wmove(stdscr, last_row - first_row, TextScreen::kColumns - 1);
    }
    wrefresh(stdscr);
    show_cursor_as_the_pc(screen);
    m_redraw_all = false;
}

void Display::show_cursor_as_the_pc(const TextScreen& screen) {
    std::string bytes;
    // Showing the cursor again, ncurses may stop its blink (xterm's cnorm).
    const bool shown_again = screen.cursor_visible() && !m_cursor_was_visible;
    m_cursor_was_visible = screen.cursor_visible();
    if (!m_cursor_shaped || shown_again) {
        bytes += m_features.underline_cursor;
        m_cursor_shaped = true;
    }
    const CursorPosition cursor = screen.cursor();
    const bool coloured =
        m_mode != ColourMode::Monochrome && !m_features.cursor_colour_start.empty();
    if (coloured && screen.cursor_visible()) {
        const std::string colour =
            x_colour_of(cursor_colour_on(screen.attribute(cursor.row, cursor.column)));
        if (colour != m_cursor_colour) {
            bytes += m_features.cursor_colour_start + colour + m_features.cursor_colour_end;
            m_cursor_colour = colour;
        }
    }
    write_past_ncurses(bytes);
}

void Display::write_past_ncurses(const std::string& bytes) {
    std::fflush(m_streams.output);
    const int fd = fileno(m_streams.output);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void Display::draw_row(const TextScreen& screen, int row, int terminal_row) {
    std::array<cchar_t, TextScreen::kColumns> line{};
    for (int column = 0; column < TextScreen::kColumns; ++column) {
        const uint8_t attribute = screen.attribute(row, column);
        const Look& look = g_looks[attribute];
        const bool blinked_away = !m_features.blinks_text && blinks(attribute) &&
                                  m_blink_phase_drawn == BlinkPhase::Hidden;
        Glyph glyph =
            look.hidden || blinked_away ? Glyph{} : g_glyphs[screen.character(row, column)];
        const wchar_t text[2] = {glyph.character, L'\0'};
        setcchar(&line[column], text, look.attributes | glyph.extra, look.pair, nullptr);
    }
    // Stores cells as they are: no wrap, no scroll, even in the last column of the last row.
    mvwadd_wchnstr(stdscr, terminal_row, 0, line.data(), TextScreen::kColumns);
}

void Display::draw_notice() {
    char size[64];
    std::snprintf(size, sizeof size, "It is %d x %d now.", COLS, LINES);
    const std::string_view lines[] = {"Please make the terminal", "at least 80 x 24.", size};
    werase(stdscr);
    clearok(curscr, TRUE);
    for (int row = 0; row < LINES && row < 3; ++row) {
        mvwaddnstr(stdscr, row, 0, lines[row].data(), std::min<int>(COLS, lines[row].size()));
    }
    curs_set(0);
    wrefresh(stdscr);
}

void Display::resize() {
    winsize size{};
    if (ioctl(fileno(m_streams.output), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    m_large_enough = LINES >= kFewestRows && COLS >= TextScreen::kColumns;
    m_redraw_all = true;
}

void Display::resume() {
    // The shell's modes as the suspension left them are the ones to give back.
    def_shell_mode();
    // ncurses still believes it holds the terminal. Leaving through ncurses
    // (on the alternate screen, so that the shell's screen is not touched)
    // and coming back at the next refresh makes it send every mode, colour
    // and the cursor afresh.
    std::string enter = capability_bytes("smcup");
    if (!enter.empty()) {
        putp(enter.c_str());
        std::fflush(stdout);  // putp writes through stdio, not through ncurses' own buffer
    }
    endwin();
    // The suspension gave the terminal its own cursor back.
    m_cursor_shaped = false;
    m_cursor_colour.clear();
    // The refresh after endwin sends the modes, but not the application keypad.
    keypad(stdscr, TRUE);
    resize();
}

void Display::bell() {
    beep();
}

}  // namespace platform::terminal
