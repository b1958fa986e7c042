// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/terminal_replay.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace platform::terminal::replay {

namespace {

// Written after the display's output, so that the reader knows it has
// everything before it; no display writes it.
constexpr std::string_view kEndMark = "\x1b_end of output\x1b\\";

// The pixel fields stay zero. Each dimension is cut to an unsigned short, so sizes must lie within
// 0 to 65535.
winsize window_of(Size size) {
    winsize window{};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    return window;
}

// Copies the value, because a later setenv may invalidate the pointer that getenv returned. An
// unset variable gives nullopt, distinct from one set to an empty string.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
}

void put_back(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Expects a valid code point; surrogates and values above 0x10FFFF are not checked. U+2500, for
// example, takes the three-byte branch and becomes E2 94 80.
void append_utf8(std::string& text, char32_t character) {
    auto byte = [&](uint32_t value) { text.push_back(static_cast<char>(value)); };
    if (character < 0x80) {
        byte(character);
    } else if (character < 0x800) {
        byte(0xC0 | character >> 6);
        byte(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        byte(0xE0 | character >> 12);
        byte(0x80 | (character >> 6 & 0x3F));
        byte(0x80 | (character & 0x3F));
    } else {
        byte(0xF0 | character >> 18);
        byte(0x80 | (character >> 12 & 0x3F));
        byte(0x80 | (character >> 6 & 0x3F));
        byte(0x80 | (character & 0x3F));
    }
}

int colour_number(const VTermColor& colour, bool is_foreground) {
    // The default flag is tested before the kind of colour, since a default colour may itself be
    // stored as RGB and would otherwise throw below.
    if (is_foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return ShownCell::kDefaultColour;
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour)) throw std::runtime_error("a colour given as RGB");
    return colour.indexed.idx;
}

}  // namespace

PseudoTerminal::PseudoTerminal(Size size) {
    int near_end = -1;
    winsize window = window_of(size);
    if (openpty(&m_far_end, &near_end, nullptr, nullptr, &window) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    // The stream takes over the near end's descriptor, so the fclose in the destructor closes it
    // too.
    m_stream = fdopen(near_end, "r+");
    if (m_stream == nullptr) throw std::runtime_error("cannot open the pseudo-terminal's stream");
    // Started in the body, not in the initialiser list: m_mutex, m_arrived and m_received are
    // declared after m_reader and must exist before the thread uses them. Draining the far end on
    // its own thread keeps a large frame from blocking the writer once the kernel's buffer is
    // full.
    m_reader = std::thread([this] { read_far_end(); });
}

PseudoTerminal::~PseudoTerminal() {
    // The far end reads EIO once the near end is closed.
    std::fclose(m_stream);
    m_reader.join();
    // Closed only after the join, since the reader uses this descriptor until it returns.
    close(m_far_end);
}

void PseudoTerminal::set_size(Size size) {
    winsize window = window_of(size);
    ioctl(m_far_end, TIOCSWINSZ, &window);
}

std::string PseudoTerminal::written() {
    // The mark below goes straight to the descriptor, past stdio's buffer, so buffered output must
    // be flushed first or it would land after the mark.
    std::fflush(m_stream);
    const int near_end = fileno(m_stream);
    // A write may accept only part of the mark; the loop sends what remains.
    for (std::string_view rest = kEndMark; !rest.empty();) {
        ssize_t n = write(near_end, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot write to the pseudo-terminal");
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::unique_lock lock(m_mutex);
    std::size_t end = 0;
    m_arrived.wait(lock, [&] {
        // Searches everything gathered so far, not just the newest piece, because the mark can be
        // split between two reads.
        end = m_received.find(kEndMark);
        return end != std::string::npos || m_far_end_closed;
    });
    if (end == std::string::npos) throw std::runtime_error("the pseudo-terminal closed");
    std::string bytes = m_received.substr(0, end);
    // Removes the mark along with the output, so the next call starts with what follows it. With
    // "abc" and then the mark received, the call returns "abc" and leaves nothing.
    m_received.erase(0, end + kEndMark.size());
    return bytes;
}

void PseudoTerminal::read_far_end() {
    char bytes[4096];
    for (;;) {
        // Reads without holding the mutex, so that written() can examine m_received while this
        // thread waits for input.
        ssize_t n = read(m_far_end, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard lock(m_mutex);
        if (n <= 0) {
            m_far_end_closed = true;
            m_arrived.notify_all();
            return;
        }
        m_received.append(bytes, static_cast<std::size_t>(n));
        m_arrived.notify_all();
    }
}

// Blanks are kept, trailing ones included: an empty row of 80 columns gives 80 spaces. The row
// must be within the screen, as at() checks no bounds.
std::string ShownScreen::row_text(int row) const {
    std::string text;
    for (int column = 0; column < size.columns; ++column) append_utf8(text, at(row, column).glyph);
    return text;
}

Emulator::Emulator(Size size, Encoding encoding) : m_size(size) {
    m_terminal = vterm_new(size.rows, size.columns);
    vterm_set_utf8(m_terminal, encoding == Encoding::Utf8 ? 1 : 0);
    m_screen = vterm_obtain_screen(m_terminal);
    // Static because libvterm keeps the pointer rather than a copy. All emulators share the table;
    // the user pointer passed with it tells them apart.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks them{};
        them.settermprop = [](VTermProp property, VTermValue* value, void* self) {
            return set_property(property, value, self);
        };
        return them;
    }();
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    static const VTermParserCallbacks fallbacks = [] {
        VTermParserCallbacks them{};
        them.osc = [](const char* command, std::size_t length, void* self) {
            static_cast<Emulator*>(self)->take_osc({command, length});
            return 1;
        };
        return them;
    }();
    vterm_state_set_unrecognised_fallbacks(vterm_obtain_state(m_terminal), &fallbacks, this);
    // Without this libvterm has no second buffer and refuses a switch to the alternate screen.
    vterm_screen_enable_altscreen(m_screen, 1);
    // Comes after the callbacks are registered, so that the cursor properties set by the reset
    // reach set_property.
    vterm_screen_reset(m_screen, 1);
}

Emulator::~Emulator() {
    vterm_free(m_terminal);
}

// Called by libvterm while it handles input or a reset. The int and void pointers stand for
// libvterm's own types, which the header does not include. Shape and blinking arrive as separate
// properties: DECSCUSR 4, a steady underline, sets blinks to false and shape to Underline.
int Emulator::set_property(int property, void* value, void* self) {
    Emulator& emulator = *static_cast<Emulator*>(self);
    const VTermValue& given = *static_cast<VTermValue*>(value);
    switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            emulator.m_cursor_visible = given.boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            emulator.m_cursor_look.blinks = given.boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            emulator.m_cursor_look.shape =
                given.number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorLook::Shape::Underline
                : given.number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorLook::Shape::Bar
                                                                  : CursorLook::Shape::Block;
            break;
        default:
            break;
    }
    return 1;
}

// Receives only the OSC commands libvterm does not handle itself. "12;#ff0000" stores "#ff0000",
// while "112" clears the colour; other commands change nothing.
void Emulator::take_osc(std::string_view command) {
    constexpr std::string_view kSetColour = "12;";
    if (command.substr(0, kSetColour.size()) == kSetColour) {
        m_cursor_look.colour = command.substr(kSetColour.size());
    } else if (command == "112") {
        m_cursor_look.colour.clear();
    }
}

void Emulator::resize(Size size) {
    // screen() walks the cells by m_size, so it must change together with libvterm's size.
    m_size = size;
    vterm_set_size(m_terminal, size.rows, size.columns);
}

void Emulator::take(const std::string& bytes) {
    vterm_input_write(m_terminal, bytes.data(), bytes.size());
    vterm_screen_flush_damage(m_screen);
}

ShownScreen Emulator::screen() const {
    ShownScreen shown;
    shown.size = m_size;
    // Cells are added row by row, the order at() relies on: with 80 columns, row 2, column 5 is
    // cell 165.
    shown.cells.reserve(static_cast<std::size_t>(m_size.rows * m_size.columns));
    for (int row = 0; row < m_size.rows; ++row) {
        for (int column = 0; column < m_size.columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
            ShownCell& shown_cell = shown.cells.emplace_back();
            // An erased cell holds no character; it shows as a blank.
            if (cell.chars[0] != 0) shown_cell.glyph = cell.chars[0];
            shown_cell.foreground = colour_number(cell.fg, true);
            shown_cell.background = colour_number(cell.bg, false);
            shown_cell.bold = cell.attrs.bold != 0;
            shown_cell.blink = cell.attrs.blink != 0;
            shown_cell.reverse = cell.attrs.reverse != 0;
            shown_cell.underline = cell.attrs.underline != 0;
        }
    }
    VTermPos cursor{};
    // The position is zero-based and is recorded even while the cursor is hidden.
    vterm_state_get_cursorpos(vterm_obtain_state(m_terminal), &cursor);
    shown.cursor = {m_cursor_visible, cursor.row, cursor.col};
    shown.cursor_look = m_cursor_look;
    return shown;
}

// The old values are saved in the initialiser list, before the body overwrites the variables. The
// locale name is copied because a later setlocale may change the string it returned.
Session::Environment::Environment(const char* term, Encoding encoding)
    : m_term(variable("TERM")),
      m_locale(variable("LC_ALL")),
      m_ctype(std::setlocale(LC_CTYPE, nullptr)) {
    setenv("TERM", term, 1);
    // LC_ALL takes precedence over LC_CTYPE and LANG, so the caller's other locale variables do
    // not affect the encoding.
    setenv("LC_ALL", encoding == Encoding::Utf8 ? "C.UTF-8" : "C", 1);
}

Session::Environment::~Environment() {
    put_back("TERM", m_term);
    put_back("LC_ALL", m_locale);
    std::setlocale(LC_CTYPE, m_ctype.c_str());
}

// Members are built in declaration order: the environment is set before the display exists, and
// the terminal is open before its streams are handed over. Destruction runs in reverse, so the
// display goes while its streams are still open and the environment is restored after it.
Session::Session(const char* term, Encoding encoding, Size size)
    : m_environment(term, encoding),
      m_terminal(size),
      m_emulator(size, encoding),
      m_display(m_terminal.streams()) {}

Session::~Session() = default;

// Anything the display wrote since the previous call, for instance during a resize, is collected
// with this frame and counts in m_last_output.
ShownScreen Session::show(const TextScreen& frame) {
    m_display.present(frame);
    m_last_output = m_terminal.written();
    m_emulator.take(m_last_output);
    return m_emulator.screen();
}

// The emulator and the pseudo-terminal take the new size before the display is told, so a size it
// then reads from the terminal is already the new one. Output from the display here reaches the
// emulator at the next show().
void Session::resize(Size size) {
    m_emulator.resize(size);
    m_terminal.set_size(size);
    m_display.resize();
}

}  // namespace platform::terminal::replay
