// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace platform::terminal {

// What a terminal says of itself in answer to a query. It arrives among
// the keys, so the key decoder takes it apart from them.
struct TerminalReport {
    enum class Kind {
        KeyboardFlags,        // CSI ? flags u: the kitty keyboard protocol's flags
        PrimaryAttributes,    // CSI ? class ; features... c
        SecondaryAttributes,  // CSI > type ; version ; ... c
        KeyModifierOption,    // CSI > resource ; value m: xterm's modifyOtherKeys and kin
        Version,              // DCS > | name and version ST
        Capability,           // DCS 1 + r name = value ST (XTGETTCAP), or DCS 0 + r name ST
    };
    Kind kind = Kind::PrimaryAttributes;
    std::vector<int> numbers;
    // The version's text; a capability's name and value, decoded from hex
    // ("colors=256"), numbers {1} where the terminal has it, {0} where not.
    std::string text;
    friend bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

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
// - Keys that a terminal reports by their character and modifiers, in the
//   kitty keyboard protocol (CSI code ; modifiers u, and the keypad's own
//   codes) and in xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~),
//   give what the PC gives for them: Ctrl+M 0Dh with M's scan code, Ctrl+I
//   09h with I's, Ctrl+[ 1Bh with ['s, Ctrl+Enter 0Ah, the keypad's keys
//   their scan codes whatever Num Lock says. A key's release gives nothing.
//   Where the kitty protocol sends the text that a key types (in any
//   layout), that text is the keystroke: "A" with Shift, "!" with Shift and
//   "1", an "é" as its code page 437 byte; Ctrl and Alt go by the key.
// - A terminal's answers to queries (TerminalReport) give no keystroke;
//   take_reports hands them over.
// - The marks of a bracketed paste (CSI 200 ~, CSI 201 ~) give nothing; the
//   keys between them are told apart (take_pasted).
class KeyDecoder {
  public:
    static constexpr int64_t kEscapeTimeoutMs = 40;
    // A paste whose end mark never came ends after this much quiet.
    static constexpr int64_t kLostPasteEndMs = 1000;

    // Whether the terminal's answers to questions are still awaited.
    enum class Answers { Awaited, Over };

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

    // While answers are awaited, held bytes that may begin one (Esc, ESC [,
    // ESC P, CSI ?, CSI >, DCS >) wait for the rest however slowly it
    // comes: a terminal's answer is never expired into Alt with a letter
    // and the keys of its text. Answers::Over from the start.
    void set_answers(Answers answers) { m_answers = answers; }
    // Whether the held bytes may be the start of an answer.
    bool holding_answer() const;

    // The terminal's answers decoded since the last call, in their order.
    std::vector<TerminalReport> take_reports();
    // Whether a paste's mark came, or a key inside a paste was decoded,
    // since the last call.
    bool take_pasted();

  private:
    void note_key_taken();

    std::string m_pending;
    std::vector<TerminalReport> m_reports;
    int64_t m_last_byte_ms = 0;
    bool m_in_runaway = false;
    Answers m_answers = Answers::Over;
    bool m_in_paste = false;
    bool m_pasted = false;
};

}  // namespace platform::terminal
