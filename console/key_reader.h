// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_writer.h"
#include "platform/machine.h"

namespace console {

enum class KeyOutcome { Escape, Ignored, Key };

struct KeyEvent {
    KeyOutcome outcome = KeyOutcome::Ignored;
    uint8_t character = 0;
    uint8_t scan = 0;
};

// The line editor's buffer: at most 99 characters and a terminating zero.
// Also borrowed as work space while no line is edited.
struct InputLine {
    static constexpr uint16_t kCapacity = 99;
    uint16_t count = 0;
    std::array<uint8_t, kCapacity + 1> buffer{};

    const char* text() const { return reinterpret_cast<const char*>(buffer.data()); }
};

enum class LineResult { Done, Aborted };

// All keyboard input: the key reader with its echo, read single key, the
// line editor, the beep and the any-key prompt.
class KeyReader {
  public:
    KeyReader(platform::Machine& machine, ScreenWriter& writer)
        : m_machine(machine), m_writer(writer) {}

    // Line mode: keys are echoed and Backspace erases on the screen.
    KeyEvent read_keystroke();
    // No echo; letters upper-cased.
    KeyEvent read_single_key();

    // An empty line, at most `capacity` characters (beyond it a keystroke is
    // refused with a beep).
    LineResult edit_line(InputLine& line, uint16_t capacity = InputLine::kCapacity);
    // The caller has put line.count characters in the buffer and printed them.
    LineResult edit_prefilled_line(InputLine& line, uint16_t capacity = InputLine::kCapacity);

    void beep();
    // Blinking " PRESS ANY KEY" at the text cursor, then one keystroke in line mode.
    void any_key_prompt();
    // The same after the program was busy: a key typed before the prompt was
    // on the screen does not answer it.
    void fresh_key_prompt();

  private:
    // FullLine is line mode on a line at its capacity: a character is
    // refused with a beep before it is echoed.
    enum class Mode { Line, SingleKey, FullLine };
    KeyEvent read(Mode mode);

    platform::Machine& m_machine;
    ScreenWriter& m_writer;
    // The line being edited while the line editor waits for a keystroke.
    const InputLine* m_active_line = nullptr;
};

uint8_t upper_case(uint8_t byte);

}  // namespace console
