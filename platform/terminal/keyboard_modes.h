// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace platform::terminal {

// Which form of reporting keys the terminal can be put in, so that the keys
// which legacy terminals send as one byte (Ctrl+M and Enter, Ctrl+I and
// Tab, the keypad's digits and the main keyboard's) arrive apart. Found by
// asking the terminal at start; bytes in, bytes out, no terminal of its own.
//
// The kitty keyboard protocol is taken where the terminal answers its
// query; else xterm's modifyOtherKeys (level 2) and its NumLock modifiers
// off, where the terminal is xterm or tmux (by its version's answer, or by
// its secondary attributes and TERM together); else nothing. The questions
// end with a primary device attributes request, which every terminal
// answers, so its answer ends the asking without a wait.
class KeyboardModes {
  public:
    enum class Form { None, KittyProtocol, ModifyOtherKeys };

    // term: TERM's value.
    explicit KeyboardModes(std::string term);

    // The first questions to write.
    static std::string questions();
    // Takes the terminal's answers; returns what to write now: a further
    // question, or the modes turned on once the form is settled.
    std::string take(const std::vector<TerminalReport>& reports);
    // Whether answers are still awaited.
    bool asking() const { return m_step != Step::Settled; }
    Form form() const { return m_form; }

    // What turns the form's modes on, again after the program was continued.
    std::string on() const;
    // What gives the terminal its modes back as they were before on.
    std::string off() const;

  private:
    enum class Step { Asking, AskingModifyOtherKeys, Settled };
    bool is_xterm_or_tmux() const;

    std::string m_term;
    Step m_step = Step::Asking;
    Form m_form = Form::None;
    bool m_kitty_answered = false;
    std::string m_version;
    std::vector<int> m_secondary;
    std::optional<int> m_modify_other_keys_before;
};

// The keystrokes of the terminal's signal characters (Ctrl+C, Ctrl+\ and
// Ctrl+Z, as stty has them) reach the program only from a terminal that
// reports keys by their character, since the terminal driver takes the
// bytes: raises their signals as the driver would, and leaves them out.
void raise_signal_keys(std::vector<Keystroke>& keys);

// Writes the bytes to the terminal on standard output, past ncurses, whose
// own output has been flushed by then.
void write_terminal(std::string_view bytes);

}  // namespace platform::terminal
