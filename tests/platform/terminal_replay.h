// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/display.h"

struct VTerm;
struct VTermScreen;

// What a terminal emulator makes of the display's output: a pseudo-terminal
// whose far end is read as a terminal emulator reads it, and libvterm
// playing the emulator.
namespace platform::terminal::replay {

struct Size {
    int rows = TextScreen::kRows;
    int columns = TextScreen::kColumns;
    friend bool operator==(const Size&, const Size&) = default;
};

class PseudoTerminal {
  public:
    explicit PseudoTerminal(Size size);
    // After the display that drove it has gone.
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    TerminalStreams streams() const { return {m_stream, m_stream}; }
    // As a terminal emulator does when its window changes.
    void set_size(Size size);
    // Every byte written to the terminal since the last call.
    std::string written();

  private:
    void read_far_end();

    int m_far_end = -1;
    std::FILE* m_stream = nullptr;  // the near end, as the program holds its terminal
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_received;
    bool m_far_end_closed = false;
};

enum class Encoding { Utf8, Ascii };

// One cell as the emulator shows it. A colour is the terminal's colour
// number, or kDefaultColour.
struct ShownCell {
    static constexpr int kDefaultColour = -1;
    char32_t glyph = U' ';
    int foreground = kDefaultColour;
    int background = kDefaultColour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

struct ShownCursor {
    bool visible = true;
    int row = 0;
    int column = 0;
    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
};

// The cursor's shape and colour, as DECSCUSR and OSC 12 and 112 set them.
struct CursorLook {
    enum class Shape { Block, Underline, Bar };
    Shape shape = Shape::Block;
    bool blinks = true;
    std::string colour;  // as OSC 12 gave it; empty for the terminal's own
    friend bool operator==(const CursorLook&, const CursorLook&) = default;
};

struct ShownScreen {
    Size size;
    std::vector<ShownCell> cells;  // row by row
    ShownCursor cursor;
    CursorLook cursor_look;
    const ShownCell& at(int row, int column) const { return cells[row * size.columns + column]; }
    std::string row_text(int row) const;  // in UTF-8
    friend bool operator==(const ShownScreen&, const ShownScreen&) = default;
};

class Emulator {
  public:
    Emulator(Size size, Encoding encoding);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void resize(Size size);
    void take(const std::string& bytes);
    ShownScreen screen() const;

  private:
    static int set_property(int property, void* value, void* self);
    void take_osc(std::string_view command);

    VTerm* m_terminal = nullptr;
    VTermScreen* m_screen = nullptr;
    Size m_size;
    bool m_cursor_visible = true;
    CursorLook m_cursor_look;
};

// A display on a pseudo-terminal read by an emulator, for one terminal type
// (TERM) and a locale of the encoding, both set while it lives.
class Session {
  public:
    Session(const char* term, Encoding encoding, Size size);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Display& display() { return m_display; }
    Emulator& emulator() { return m_emulator; }
    // The emulator's screen once the display has shown a frame.
    ShownScreen show(const TextScreen& frame);
    // What the display wrote for the last frame shown.
    const std::string& last_output() const { return m_last_output; }
    // The window changes size; the display is told, as after SIGWINCH.
    void resize(Size size);

  private:
    // TERM and LC_ALL as the display finds them, put back afterwards.
    class Environment {
      public:
        Environment(const char* term, Encoding encoding);
        ~Environment();
        Environment(const Environment&) = delete;
        Environment& operator=(const Environment&) = delete;

      private:
        std::optional<std::string> m_term;
        std::optional<std::string> m_locale;
        std::string m_ctype;
    };

    Environment m_environment;
    PseudoTerminal m_terminal;
    Emulator m_emulator;
    Display m_display;
    std::string m_last_output;
};

}  // namespace platform::terminal::replay
