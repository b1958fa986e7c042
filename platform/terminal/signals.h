// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

// Bytes that the handlers write to the wake pipe; the main loop acts on them.
constexpr char kWakeResized = 'W';  // SIGWINCH
constexpr char kWakeResumed = 'S';  // continued after Ctrl+Z; the shell's modes are current

// The signal handlers of a program that holds the terminal in full-screen
// mode. Made before the terminal is taken over, so that ncurses installs no
// handlers of its own, and only one at a time.
//
// Once armed, every signal that ends the program (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGPIPE, SIGALRM, SIGUSR1/2, SIGXCPU, SIGXFSZ and the crash
// signals) first gives the terminal back and removes the private directory
// that a run of deletes keeps (platform/linux_dir/private_delete.h), then
// takes its previous action;
// so do an exception that nobody catches, before the runtime reports it, and
// in a sanitized build a sanitizer's report. Ctrl+Z gives the terminal back,
// stops, and on continuing writes kWakeResumed. A change of window size only
// writes kWakeResized. Handlers do nothing but async-signal-safe calls.
// Signals from outside that were ignored when the program started stay
// ignored.
class SignalHandlers {
  public:
    // tty_fd: the terminal, whose modes now are the shell's. wake_fd: the
    // write end of a non-blocking pipe.
    SignalHandlers(int tty_fd, int wake_fd);
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // The terminal is in full-screen mode; leave is what gives it back
    // besides the shell's modes (attributes off, cursor shown, keypad and
    // alternate screen left).
    void arm(const std::string& leave);
    void disarm();

    // What the program leaves when it ends, written once after the terminal
    // is given back, whichever way the program ends but Ctrl+Z: the record
    // to the terminal, the interruption note to standard error. Each call
    // replaces what was set; the ending signals wait meanwhile, so that a
    // handler writes only bytes prepared before it ran.
    void set_record(std::string_view record);
    void set_interruption_note(std::string_view note);
    void write_what_is_left();
};

}  // namespace platform::terminal
