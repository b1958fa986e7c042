// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/keyboard_modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace platform::terminal {

namespace {

// The kitty protocol's flags, XTVERSION, the secondary and primary device attributes.
constexpr const char* kQuestions = "\x1B[?u\x1B[>q\x1B[>c\x1B[c";
// xterm's modifyOtherKeys as it stands (XTQMODKEYS), to give it back so.
constexpr const char* kModifyOtherKeysQuestion = "\x1B[?4m\x1B[c";

// Push the kitty protocol's flags "disambiguate" (1), "report all keys as
// escape codes" (8: the keypad's digits with Num Lock on are text under 1
// alone) and "report associated text" (16: the text a key types in the
// keyboard's own layout); pop them.
constexpr const char* kKittyOn = "\x1B[>25u";
constexpr const char* kKittyOff = "\x1B[<u";
// Save xterm's NumLock modifiers (mode 1035), turn them off, so that the
// keypad sends its own keys whatever NumLock says; modifyOtherKeys level 2.
constexpr const char* kXtermOn = "\x1B[?1035s\x1B[?1035l\x1B[>4;2m";
constexpr const char* kXtermNumLockBack = "\x1B[?1035r";

// The secondary attributes' terminal types of xterm (a VT420) and tmux.
constexpr int kXtermType = 41;
constexpr int kTmuxType = 84;

}  // namespace

KeyboardModes::KeyboardModes(std::string term) : m_term(std::move(term)) {}

std::string KeyboardModes::questions() {
    return kQuestions;
}

bool KeyboardModes::is_xterm_or_tmux() const {
    if (m_version.starts_with("XTerm(") || m_version.starts_with("tmux ")) return true;
    if (m_secondary.empty()) return false;
    const int type = m_secondary[0];
    if (type == kXtermType) return m_term.starts_with("xterm");
    if (type == kTmuxType) return m_term.starts_with("tmux") || m_term.starts_with("screen");
    return false;
}

std::string KeyboardModes::take(const std::vector<TerminalReport>& reports) {
    using Kind = TerminalReport::Kind;
    std::string out;
    for (const TerminalReport& report : reports) {
        if (m_step == Step::Settled) break;
        switch (report.kind) {
            case Kind::KeyboardFlags:
                m_kitty_answered = true;
                break;
            case Kind::Version:
                m_version = report.text;
                break;
            case Kind::SecondaryAttributes:
                m_secondary = report.numbers;
                break;
            case Kind::Capability:
                break;
            case Kind::KeyModifierOption:
                if (m_step == Step::AskingModifyOtherKeys && report.numbers.size() == 2 &&
                    report.numbers[0] == 4) {
                    m_modify_other_keys_before = report.numbers[1];
                }
                break;
            case Kind::PrimaryAttributes:
                if (m_step == Step::AskingModifyOtherKeys) {
                    m_form = Form::ModifyOtherKeys;
                    m_step = Step::Settled;
                    out += on();
                } else if (m_kitty_answered) {
                    m_form = Form::KittyProtocol;
                    m_step = Step::Settled;
                    out += on();
                } else if (is_xterm_or_tmux()) {
                    m_step = Step::AskingModifyOtherKeys;
                    out += kModifyOtherKeysQuestion;
                } else {
                    m_step = Step::Settled;
                }
                break;
        }
    }
    return out;
}

std::string KeyboardModes::on() const {
    switch (m_form) {
        case Form::KittyProtocol:
            return kKittyOn;
        case Form::ModifyOtherKeys:
            return kXtermOn;
        case Form::None:
            break;
    }
    return {};
}

std::string KeyboardModes::off() const {
    switch (m_form) {
        case Form::KittyProtocol:
            return kKittyOff;
        case Form::ModifyOtherKeys: {
            // Without an answer, the resource's own value. Appended, not
            // joined: GCC 12 at -O3 warns falsely on the joined temporaries.
            std::string sequence = "\x1B[>4";
            if (m_modify_other_keys_before) {
                sequence.append(";").append(std::to_string(*m_modify_other_keys_before));
            }
            return sequence.append("m").append(kXtermNumLockBack);
        }
        case Form::None:
            break;
    }
    return {};
}

void raise_signal_keys(std::vector<Keystroke>& keys) {
    const bool any_control =
        std::any_of(keys.begin(), keys.end(), [](Keystroke k) { return k.character < 0x20; });
    if (!any_control) return;
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0 || !(modes.c_lflag & ISIG)) return;
    struct SignalKey {
        cc_t character;
        int signal;
    };
    const std::array signal_keys{SignalKey{modes.c_cc[VINTR], SIGINT},
                                 SignalKey{modes.c_cc[VQUIT], SIGQUIT},
                                 SignalKey{modes.c_cc[VSUSP], SIGTSTP}};
    std::vector<Keystroke> kept;
    for (Keystroke k : keys) {
        const auto signal_key =
            std::find_if(signal_keys.begin(), signal_keys.end(), [&](const SignalKey& s) {
                return s.character != _POSIX_VDISABLE && s.character == k.character;
            });
        if (signal_key == signal_keys.end()) {
            kept.push_back(k);
        } else {
            // To the foreground process group, which reads the terminal.
            kill(0, signal_key->signal);
        }
    }
    keys = std::move(kept);
}

void write_terminal(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the terminal has gone: nothing more to tell it
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace platform::terminal
