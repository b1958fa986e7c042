// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "platform/linux_dir/private_delete.h"
#include "platform/sanitizers.h"

namespace platform::terminal {

namespace {

// The signals that end the program by default, as a user, a resource limit
// or a fault sends them; not SIGTRAP and SIGPROF, which debuggers and
// profilers take.
constexpr std::array kEndingSignals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,
                                    SIGFPE,  SIGILL,  SIGABRT, SIGSYS};
// A user's choice to ignore a signal from outside (nohup, a background job)
// is kept; a fault is always caught.
bool may_be_ignored(int signal) {
    return signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL &&
           signal != SIGABRT && signal != SIGSYS && signal != SIGWINCH;
}

// Everything the handlers read, set up before any handler is installed.
struct State {
    bool installed = false;
    int tty_fd = -1;
    int wake_fd = -1;
    termios shell_modes{};
    std::array<char, 256> leave{};
    std::size_t leave_length = 0;
    volatile sig_atomic_t armed = 0;
    std::array<struct sigaction, NSIG> previous{};
    std::array<bool, NSIG> ours{};
    std::terminate_handler previous_terminate = nullptr;
    std::string record;
    std::string interruption_note;
    volatile sig_atomic_t left_written = 0;
};
State g_state;

void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void give_back_terminal() {
    if (!g_state.armed) return;
    g_state.armed = 0;
    write_all(g_state.tty_fd, g_state.leave.data(), g_state.leave_length);
    tcsetattr(g_state.tty_fd, TCSADRAIN, &g_state.shell_modes);
    // What the terminal sent the program (keys, late answers) is not the shell's.
    tcflush(g_state.tty_fd, TCIFLUSH);
}

void write_left() {
    if (g_state.left_written) return;
    g_state.left_written = 1;
    write_all(g_state.tty_fd, g_state.record.data(), g_state.record.size());
    write_all(STDERR_FILENO, g_state.interruption_note.data(), g_state.interruption_note.size());
}

// Changes what the handlers read while none of them can run.
void with_ending_signals_blocked(const std::function<void()>& change) {
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (int s : kEndingSignals) sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, &previous);
    change();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void on_ending_signal(int signal) {
    give_back_terminal();
    write_left();
    remove_kept_private_directory();
    // The signal is blocked while this runs: raised again, it takes the
    // previous action (the default, or a sanitizer's report) on return.
    sigaction(signal, &g_state.previous[signal], nullptr);
    raise(signal);
}

// An exception that nobody catches: the runtime's report of it must reach
// the shell's screen, not the full-screen one that is about to go.
[[noreturn]] void on_terminate() {
    give_back_terminal();
    write_left();
    remove_kept_private_directory();
    if (g_state.previous_terminate != nullptr) g_state.previous_terminate();
    std::abort();
}

void install(int signal, void (*handler)(int));

void on_stop(int) {
    int saved_errno = errno;
    bool was_armed = g_state.armed != 0;
    give_back_terminal();

    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stopped here until continued
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    install(SIGTSTP, on_stop);

    if (was_armed) {
        // The user may have changed the shell's modes meanwhile; those are
        // the ones to give back at the end.
        tcgetattr(g_state.tty_fd, &g_state.shell_modes);
        g_state.armed = 1;
        char wake = kWakeResumed;
        write_all(g_state.wake_fd, &wake, 1);
    }
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    char wake = kWakeResized;
    write_all(g_state.wake_fd, &wake, 1);
    errno = saved_errno;
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    // No handler of ours interrupts another.
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGWINCH);
    sigaction(signal, &action, nullptr);
}

void install_first(int signal, void (*handler)(int)) {
    struct sigaction& previous = g_state.previous[signal];
    sigaction(signal, nullptr, &previous);
    if (may_be_ignored(signal) && previous.sa_handler == SIG_IGN) return;
    g_state.ours[signal] = true;
    install(signal, handler);
}

}  // namespace

SignalHandlers::SignalHandlers(int tty_fd, int wake_fd) {
    assert(!g_state.installed);
    g_state.installed = true;
    g_state.tty_fd = tty_fd;
    g_state.wake_fd = wake_fd;
    tcgetattr(tty_fd, &g_state.shell_modes);
    for (int s : kEndingSignals) install_first(s, on_ending_signal);
    install_first(SIGTSTP, on_stop);
    install_first(SIGWINCH, on_resize);
    g_state.previous_terminate = std::set_terminate(on_terminate);
}

SignalHandlers::~SignalHandlers() {
    disarm();
    std::set_terminate(g_state.previous_terminate);
    for (int s = 1; s < NSIG; ++s) {
        if (g_state.ours[s]) sigaction(s, &g_state.previous[s], nullptr);
    }
    g_state.installed = false;
    g_state.ours = {};
    g_state.record.clear();
    g_state.interruption_note.clear();
    g_state.left_written = 0;
}

void SignalHandlers::arm(const std::string& leave) {
    assert(leave.size() <= g_state.leave.size());
    g_state.armed = 0;
    g_state.leave_length = std::min(leave.size(), g_state.leave.size());
    std::memcpy(g_state.leave.data(), leave.data(), g_state.leave_length);
    g_state.armed = 1;
}

void SignalHandlers::disarm() {
    g_state.armed = 0;
}

void SignalHandlers::set_record(std::string_view record) {
    with_ending_signals_blocked([record] { g_state.record = record; });
}

void SignalHandlers::set_interruption_note(std::string_view note) {
    with_ending_signals_blocked([note] { g_state.interruption_note = note; });
}

void SignalHandlers::write_what_is_left() {
    with_ending_signals_blocked(write_left);
}

#if KLENTO_ADDRESS_SANITIZER
// A sanitizer reports an error and exits at once, without a signal; each
// piece of its report passes through this hook just after it was written.
// At the first one the terminal is given back (the sanitized build ends at
// every report), and that piece, written to the full-screen display that
// has now gone, is written again.
extern "C" void __sanitizer_on_print(const char* text) {
    if (!g_state.armed) return;
    give_back_terminal();
    remove_kept_private_directory();
    if (isatty(STDERR_FILENO) == 1) write_all(STDERR_FILENO, text, std::strlen(text));
}
#endif

}  // namespace platform::terminal
