// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace platform::terminal {

// Turns the bytes that a terminal sends for keys into the keystrokes that
// INT 16h function 00h gives for the same keys on a US keyboard.
//
// - Printable ASCII, Ctrl+letter, Enter (0Dh), Tab (09h) and Backspace (08h
//   and 7Fh) come with their keys' scan codes; 0Ah is Ctrl+Enter.
// - Esc followed by a key, or by a key's escape sequence, is Alt with that
//   key (00h and the key's scan code; the digit row gives 78h-83h; Alt with
//   a keypad key gives nothing). A lone Esc is Esc once the terminal has
//   sent nothing more for kEscapeTimeoutMs.
// - Escape sequences of cursor keys, Home, End, PgUp, PgDn, Ins, Del and
//   F1-F12 in the forms that xterm, rxvt, the Linux console and VT220s use,
//   with xterm's modifier parameter: Alt wins over Ctrl over Shift, as in the
//   BIOS. Unknown sequences are dropped whole.
// - The application keypad (ESC O p..y, j, k, m, n, o, M) gives the keypad's
//   scan codes with the characters of Num Lock on: keypad 8 is '8' with scan
//   code 48h, keypad Enter 0Dh with 1Ch.
// - UTF-8 characters outside ASCII become their code page 437 byte with scan
//   code 0, or nothing when the code page has no such character.
class KeyDecoder {
  public:
    static constexpr int64_t kEscapeTimeoutMs = 40;

    // Bytes read from the terminal at now_ms; returns the keystrokes they complete.
    std::vector<Keystroke> feed(std::string_view bytes, int64_t now_ms);

    // To be called when the terminal has nothing more to read: once the
    // held bytes have waited kEscapeTimeoutMs, gives what they stand for
    // alone (Esc, or Alt with "[" or "O") and drops an unfinished sequence.
    // The wait counts only while input is quiet, so a sequence whose bytes
    // were read late because the program was busy still decodes whole.
    std::vector<Keystroke> expire(int64_t now_ms);

    // When expire will give up the held bytes; none while nothing is held.
    std::optional<int64_t> deadline_ms() const;

    // How many bytes are held back waiting for the rest of a sequence.
    std::size_t held_bytes() const { return m_pending.size(); }

  private:
    std::string m_pending;
    int64_t m_last_byte_ms = 0;
    bool m_in_runaway = false;
};

}  // namespace platform::terminal
