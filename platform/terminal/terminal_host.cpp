// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <system_error>

#include "platform/terminal/bios_clock.h"
#include "platform/terminal/colour_depth.h"
#include "platform/terminal/display.h"
#include "platform/terminal/fresh_key_gate.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard_modes.h"
#include "platform/terminal/screen_text.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"

namespace platform::terminal {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr int kClockReadSleepMs = 1;
// The longest wait for the answers before the first frame, from the
// questions on, so that the program's own start overlaps it: a terminal on
// this machine answers within a millisecond, and one that answers later
// (over a network) still counts, its answers taken whenever they come.
// Only a terminal that answers nothing waits it out.
constexpr int64_t kAnswerWaitMs = 10;
// The answers are awaited until the last question's comes, or until no part
// of an answer has come for this long.
constexpr int64_t kAnswerSilenceMs = 1000;
// At the end, the longest that a terminal still answering keeps the program.
constexpr int64_t kLastAnswersMostMs = 10000;
// The primary device attributes: every terminal that answers at all
// answers it, and in the order asked, so its answer comes after all others.
constexpr const char* kLastQuestion = "\x1B[c";
constexpr const char* kBracketedPasteOn = "\x1B[?2004h";
constexpr const char* kBracketedPasteOff = "\x1B[?2004l";

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// The self-pipe through which signal handlers wake the main loop.
struct WakePipe {
    int read_fd = -1;
    int write_fd = -1;
    WakePipe() {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        read_fd = fds[0];
        write_fd = fds[1];
    }
    ~WakePipe() {
        close(read_fd);
        close(write_fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
};

}  // namespace

struct TerminalHost::Impl {
    Impl() : signals(STDOUT_FILENO, wake.write_fd) {
        display.emplace();
        signals.arm(leave_sequence());
        decoder.set_answers(KeyDecoder::Answers::Awaited);
        write_terminal(kBracketedPasteOn + colour_depth.question() + KeyboardModes::questions());
        answer_heard_ms = asked_ms = now_ms();
    }
    ~Impl() { end(Ending::Normal); }

    // What gives the terminal back: the modes turned on, then the display's.
    std::string leave_sequence() const {
        return keyboard.off() + kBracketedPasteOff + display->leave_sequence();
    }

    enum class Ending { Normal, TerminalLost };

    void give_back(Ending ending) {
        if (display) {
            write_terminal(keyboard.off() + kBracketedPasteOff);
            if (ending == Ending::Normal) drop_last_answers();
        }
        display.reset();
        // Nothing read or typed for the program reaches the shell.
        tcflush(STDIN_FILENO, TCIFLUSH);
        signals.disarm();
    }

    // The program ends without its last screen: only what it kept for the end follows.
    void end(Ending ending) {
        give_back(ending);
        signals.write_what_is_left();
    }

    bool answers_awaited() const { return answers == KeyDecoder::Answers::Awaited; }

    // The answers still on their way would reach the shell's command line:
    // they are read up to the answer to one more last question, which
    // follows them all.
    void drop_last_answers() {
        // A terminal that let the wait at start pass answers nothing.
        if (!answers_awaited() && keyboard.asking()) return;
        write_terminal(kLastQuestion);
        int awaited = (keyboard.asking() ? 1 : 0) + 1;
        const int64_t start = now_ms();
        // A terminal that has not answered yet gets what is left of its second.
        int64_t heard = answers_awaited() ? answer_heard_ms : start;
        while (awaited > 0) {
            const int64_t left =
                std::min(heard + kAnswerSilenceMs, start + kLastAnswersMostMs) - now_ms();
            if (left <= 0) return;
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&input, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(input.revents & POLLIN)) return;
            char bytes[256];
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return;
            heard = now_ms();
            decoder.feed({bytes, static_cast<std::size_t>(n)}, heard);
            for (const TerminalReport& report : decoder.take_reports()) {
                if (report.kind == TerminalReport::Kind::PrimaryAttributes) --awaited;
            }
        }
    }

    // The wait for answers ends with the last question's answer, or when
    // the terminal has sent no part of one for kAnswerSilenceMs.
    void follow_answers(int64_t now) {
        if (!answers_awaited()) return;
        if (keyboard.asking() && now - answer_heard_ms < kAnswerSilenceMs) return;
        answers = KeyDecoder::Answers::Over;
        decoder.set_answers(answers);
    }

    // Before the first frame, so that it is drawn as the answers tell, where
    // they come in time. Keys typed meanwhile are kept. A terminal lost
    // meanwhile is found by the first wait for a key, where the program
    // expects it.
    void await_answers() {
        const int64_t deadline = asked_ms + kAnswerWaitMs;
        for (int64_t left = deadline - now_ms(); keyboard.asking() && left > 0;
             left = deadline - now_ms()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, static_cast<int>(left)) <= 0) continue;
            if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
            read_input();
        }
    }

    void take_answers(int64_t now) {
        if (decoder.holding_answer()) answer_heard_ms = now;
        const std::vector<TerminalReport> reports = decoder.take_reports();
        if (reports.empty()) return;
        answer_heard_ms = now;
        const std::string next = keyboard.take(reports);
        if (std::optional<std::string> entry = colour_depth.take(reports)) draw_with(*entry);
        // Every way out turns the modes off before they are on.
        signals.arm(leave_sequence());
        write_terminal(next);
    }

    // The display again, through another terminfo entry. The keyboard's
    // modes stay as they are: leaving the alternate screen is no part of them.
    void draw_with(const std::string& entry) {
        display.reset();
        display.emplace(TerminalStreams{}, entry);
        drawn_afresh = true;
    }

    void present(const TextScreen& screen) {
        if (!first_frame_shown) {
            await_answers();
            first_frame_shown = true;
        }
        display->set_blink_phase(blink_phase_at(now_ms()));
        display->present(screen);
        drawn_afresh = false;
        last_present = Clock::now();
        check_output();
    }

    // A terminal that can no longer be written is given back as far as it
    // can be, before another key is acted on: the user cannot see what the
    // key would answer.
    void check_output() {
        if (terminal_writable(STDOUT_FILENO)) return;
        give_back(Ending::TerminalLost);
        throw TerminalLost();
    }

    // The terminal is read only while no keystroke waits in the backlog, so
    // that what is typed ahead beyond it stays in the terminal's own buffer;
    // and always while it is too small, to drop what is typed.
    bool reading() const { return !display->large_enough() || backlog.empty(); }

    // Until the nearest deadline of the decoder, the fresh-key gate and the
    // awaited answers, and where the display blinks cells itself, no longer
    // than to the next phase.
    int wait_timeout_ms(const TextScreen& screen) const {
        const int64_t now = now_ms();
        std::optional<int64_t> deadline;
        auto earliest = [&](std::optional<int64_t> next) {
            if (next && (!deadline || *next < *deadline)) deadline = next;
        };
        if (reading()) {
            earliest(decoder.deadline_ms());
            earliest(gate.deadline_ms());
            if (answers_awaited()) earliest(answer_heard_ms + kAnswerSilenceMs);
        }
        if (display->blinks_cells_of(screen)) earliest(next_blink_change_ms(now));
        if (!deadline) return -1;
        return static_cast<int>(std::max<int64_t>(*deadline - now, 0));
    }

    void show_blink_phase(const TextScreen& screen) {
        if (display->blinks_cells_of(screen) &&
            display->blink_phase_drawn() != blink_phase_at(now_ms())) {
            present(screen);
        }
    }

    // Waits up to timeout_ms for input or a wake from a signal, and takes
    // what came: the input first, so that keys typed before a change of
    // size are judged by the size they were typed at.
    void pump(const TextScreen& screen, int timeout_ms) {
        bool read_terminal = reading();
        pollfd fds[2] = {{wake.read_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int ready = poll(fds, read_terminal ? 2 : 1, timeout_ms);
        if (ready < 0) return;  // a signal: its wake byte is read on the next round
        if (read_terminal) {
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                read_input();
                if (drawn_afresh) present(screen);
            } else {
                const int64_t now = now_ms();
                follow_answers(now);
                std::vector<Keystroke> keys = decoder.expire(now);
                queue(keys, origin(), now);
            }
            if (std::optional<Keystroke> fresh = gate.release(now_ms())) backlog.push_back(*fresh);
        }
        if (fds[0].revents & POLLIN) take_wakes(screen);
    }

    void take_wakes(const TextScreen& screen) {
        char bytes[64];
        ssize_t n;
        bool resumed = false;
        while ((n = read(wake.read_fd, bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == kWakeResumed) {
                    display->resume();
                    resumed = true;
                }
                if (bytes[i] == kWakeResized) display->resize();
            }
        }
        present(screen);
        // On the screen that the present has entered again: the kitty
        // protocol keeps its modes for each screen apart.
        if (resumed) write_terminal(keyboard.on() + kBracketedPasteOn);
    }

    void read_input() {
        char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            end(Ending::TerminalLost);
            throw TerminalLost();
        }
        const int64_t now = now_ms();
        std::vector<Keystroke> keys = decoder.feed({bytes, static_cast<std::size_t>(n)}, now);
        raise_signal_keys(keys);
        queue(keys, origin(), now);
        take_answers(now);
        follow_answers(now);
    }

    Origin origin() { return decoder.take_pasted() ? Origin::Pasted : Origin::Typed; }

    // Nothing may be answered unseen: while the screen cannot be shown,
    // every key typed is dropped, and after the program dropped what was
    // typed, everything up to a fresh key.
    void queue(const std::vector<Keystroke>& keys, Origin from, int64_t now) {
        if (!display->large_enough()) return;
        if (gate.closed()) {
            if (!keys.empty() || from == Origin::Pasted) gate.take(keys, from, now);
            return;
        }
        backlog.insert(backlog.end(), keys.begin(), keys.end());
    }

    // Hands the backlog to the BIOS buffer; while the screen cannot be
    // shown, drops both, so the program waits for a fresh key once it is.
    void release(KeyQueue& keys) {
        if (!display->large_enough()) {
            backlog.clear();
            while (keys.pop()) {
            }
            return;
        }
        while (!backlog.empty() && keys.push(backlog.front())) backlog.pop_front();
    }

    WakePipe wake;
    SignalHandlers signals;
    std::optional<Display> display;
    KeyDecoder decoder;
    KeyDecoder::Answers answers = KeyDecoder::Answers::Awaited;
    // When the terminal last sent a part of an answer (at first, when asked).
    int64_t answer_heard_ms = 0;
    int64_t asked_ms = 0;
    bool first_frame_shown = false;
    FreshKeyGate gate;
    const std::string term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
    KeyboardModes keyboard{term};
    ColourDepth colour_depth{colours_declined() ? std::string() : richer_colour_entry(term)};
    // The display was made again since the screen was last shown.
    bool drawn_afresh = false;
    // Keystrokes decoded but not yet in the BIOS buffer, which was full.
    std::deque<Keystroke> backlog;
    Clock::time_point last_present{};
};

TerminalHost::TerminalHost() : m_impl(std::make_unique<Impl>()) {}

TerminalHost::~TerminalHost() = default;

Adapter TerminalHost::adapter() const {
    return m_impl->display->colour_mode() == ColourMode::Monochrome ? Adapter::Mda : Adapter::Vga;
}

void TerminalHost::wait_for_key(const TextScreen& screen, KeyQueue& keys) {
    Impl& m = *m_impl;
    m.present(screen);
    for (;;) {
        m.release(keys);
        if (!keys.empty()) break;
        m.pump(screen, m.wait_timeout_ms(screen));
        m.show_blink_phase(screen);
    }
    m.check_output();
}

uint32_t TerminalHost::read_ticks(const TextScreen& screen, KeyQueue& keys) {
    Impl& m = *m_impl;
    if (Clock::now() - m.last_present >= kFrameInterval) m.present(screen);
    m.pump(screen, kClockReadSleepMs);
    m.release(keys);
    return bios_ticks_now();
}

void TerminalHost::drop_typed_keys(const TextScreen& screen, KeyQueue& keys) {
    Impl& m = *m_impl;
    // The screen first: a key typed alone once it shows is kept.
    m.present(screen);
    while (keys.pop()) {
    }
    m.backlog.clear();
    m.gate.close(now_ms());
}

uint32_t TerminalHost::timer_count() const {
    return bios_ticks_now();
}

void TerminalHost::busy(const TextScreen& screen, KeyQueue& keys) {
    Impl& m = *m_impl;
    if (Clock::now() - m.last_present < kFrameInterval) return;
    m.present(screen);
    m.pump(screen, 0);
    m.release(keys);
}

void TerminalHost::give_back(const TextScreen& last_screen) {
    if (!m_impl->display) return;  // the terminal has gone
    // A terminal without an alternate screen still shows the last frame:
    // cleared first, as the PC leaves its screen.
    const std::string text = m_impl->display->clear_after_leaving() +
                             plain_text(last_screen, m_impl->display->unicode());
    m_impl->give_back(Impl::Ending::Normal);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    m_impl->signals.write_what_is_left();
}

void TerminalHost::keep_record(std::string_view lines) {
    m_impl->signals.set_record(lines);
}

void TerminalHost::set_interruption_note(std::string_view line) {
    m_impl->signals.set_interruption_note(line);
}

void TerminalHost::bell() {
    m_impl->display->bell();
}

}  // namespace platform::terminal
