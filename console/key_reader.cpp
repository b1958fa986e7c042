// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/key_reader.h"

#include <cassert>

#include "console/markup.h"
#include "platform/pc/scan_codes.h"

namespace console {

namespace {
// Turns the machine's keystrokes into key events, echoes them through the screen writer and builds
// an edited line from them. Both public readers go through read(), whose mode decides on echo,
// Backspace and refusal; edit_prefilled_line calls it in a loop and changes the buffer only after
// the echo has been made. Because of that order read() needs m_active_line: it has to know that
// the line is empty before it erases anything on the screen.
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kBackspaceCharacter = 0x08;
}  // namespace

uint8_t upper_case(uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
}

KeyEvent KeyReader::read(Mode mode) {
    platform::Keystroke key = m_machine.read_key();
    auto ignored = [&] { return KeyEvent{KeyOutcome::Ignored, key.character, key.scan}; };
    // Extended keys such as the arrows arrive with character 00h; the event still carries their
    // scan code, so a caller can act on an ignored key.
    if (key.character == 0x00) return ignored();
    if (key.character == kEscape) return {KeyOutcome::Escape, key.character, key.scan};
    if (key.scan == platform::scan::kTab) return ignored();
    // F1 to F10 and every key of the numeric keypad.
    if (key.scan >= platform::scan::kF1 && key.scan <= platform::scan::kDel) {
        return ignored();
    }
    if (mode == Mode::SingleKey) {
        if (key.scan == platform::scan::kBackspace) return ignored();
        return {KeyOutcome::Key, key.character, key.scan};
    }
    if (key.scan == platform::scan::kBackspace) {
        // On an empty line nothing is erased, or Backspace would eat into the prompt before it.
        if (m_active_line != nullptr && m_active_line->count == 0) return ignored();
        using namespace markup;
        m_writer.print_markup(build({LEFT, " ", LEFT, SHOWCUR}));
        return {KeyOutcome::Ignored, kBackspaceCharacter, key.scan};
    }
    if (mode == Mode::FullLine && key.character != kEnter) {
        beep();
        return ignored();
    }
    // Enter moves to the next row; every other key is text, shown as its glyph.
    if (key.character == kEnter) {
        m_writer.print_char(key.character);
    } else {
        m_writer.print_glyph(key.character);
    }
    return {KeyOutcome::Key, key.character, key.scan};
}

KeyEvent KeyReader::read_keystroke() {
    return read(Mode::Line);
}

KeyEvent KeyReader::read_single_key() {
    KeyEvent event = read(Mode::SingleKey);
    if (event.outcome == KeyOutcome::Key) event.character = upper_case(event.character);
    return event;
}

LineResult KeyReader::edit_line(InputLine& line, uint16_t capacity) {
    line.count = 0;
    return edit_prefilled_line(line, capacity);
}

LineResult KeyReader::edit_prefilled_line(InputLine& line, uint16_t capacity) {
    // The terminating zero goes to buffer[count], so count stays within the buffer.
    assert(capacity <= InputLine::kCapacity && line.count <= capacity);
    for (;;) {
        m_active_line = &line;
        KeyEvent event = read(line.count < capacity ? Mode::Line : Mode::FullLine);
        // Cleared at once, so that a Backspace read outside the line editor is not judged by this
        // line's count.
        m_active_line = nullptr;
        if (event.outcome == KeyOutcome::Escape) return LineResult::Aborted;
        if (event.outcome == KeyOutcome::Ignored) {
            // Alt+Backspace (character 00h) is ignored with nothing erased on
            // the screen, so it must not shorten the line either.
            if (event.scan == platform::scan::kBackspace && event.character != 0x00 &&
                line.count > 0) {
                --line.count;
            }
            continue;
        }
        if (event.character == kEnter && line.count == 0) return LineResult::Aborted;
        line.buffer[line.count] = event.character;
        if (event.character == kEnter) {
            // With capacity 3 and count 3 only Enter gets this far, so the zero goes to buffer[3];
            // the Aborted returns write no zero.
            line.buffer[line.count] = 0x00;
            return LineResult::Done;
        }
        ++line.count;
    }
}

void KeyReader::beep() {
    m_machine.print_string("\x07$");
}

void KeyReader::fresh_key_prompt() {
    m_machine.flush_keyboard();
    any_key_prompt();
}

void KeyReader::any_key_prompt() {
    using namespace markup;
    // The attribute stays 00h after the prompt, so the answering key is echoed black on black, and
    // text printed next needs its own attribute.
    m_writer.print_markup(build({ATTR(0x87), " PRESS ANY KEY", ATTR(0x00), " ", LEFT, SHOWCUR}));
    read_keystroke();
}

}  // namespace console
