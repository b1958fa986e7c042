// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal that answers late, for the end-to-end tests. Runs a program on
// a pseudo-terminal of its own, between it and the real terminal: keys and
// the screen pass through at once, but the questions that the program asks
// of the terminal never reach it; the relay answers them itself, as tmux
// 3.3a does, late.
//
//   answer_relay MODE SETTLED_FILE PROGRAM [ARGUMENT...]
//
// MODE: "now", "never", "whole:MS" (each answer whole, MS after its
// question) or "bytes:MS" (the answers' bytes one at a time, MS apart, as
// over a slow line: keys typed meanwhile come after them, since a terminal
// sends its answers whole, in the order of its input).
// SETTLED_FILE is made once every answer is delivered and the program has
// asked nothing for half a second. Once the program has ended and every
// answer is delivered, prints what is left unread on its terminal, which a
// shell would read next, as "left for the shell: [...]" (Esc as "\e"), and
// exits with the program's status.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Question {
    std::string_view asked;
    std::string_view answer;  // empty: tmux 3.3a does not answer it
};
constexpr std::array kQuestions{
    Question{"\x1B[>q", "\x1BP>|tmux 3.3a\x1B\\"},
    Question{"\x1B[>c", "\x1B[>84;0;0c"},
    Question{"\x1B[c", "\x1B[?1;2c"},
    Question{"\x1B[?u", ""},
    Question{"\x1B[?4m", ""},
};
// XTGETTCAP: "DCS + q names ST", left unanswered.
constexpr std::string_view kCapabilityQuestion = "\x1BP+q";
constexpr std::string_view kStringEnd = "\x1B\\";

enum class Pace { Now, Never, Whole, Bytes };

struct Delivery {
    int64_t due_ms;
    std::string bytes;
};

class Relay {
  public:
    Relay(Pace pace, int64_t delay_ms) : m_pace(pace), m_delay_ms(delay_ms) {}

    // The program's output: what passes to the real terminal.
    std::string take_output(std::string_view bytes, int64_t now) {
        m_carry += bytes;
        std::string passed;
        std::size_t i = 0;
        while (i < m_carry.size()) {
            if (m_carry[i] != '\x1B') {
                passed += m_carry[i++];
                continue;
            }
            const std::string_view rest = std::string_view(m_carry).substr(i);
            std::size_t asked = 0;
            bool unfinished = false;
            for (const Question& q : kQuestions) {
                if (rest.starts_with(q.asked)) {
                    asked = q.asked.size();
                    answer(q.answer, now);
                    break;
                }
                if (q.asked.starts_with(rest)) unfinished = true;
            }
            if (asked == 0 && rest.starts_with(kCapabilityQuestion)) {
                const std::size_t end = rest.find(kStringEnd);
                if (end == std::string_view::npos) break;
                asked = end + kStringEnd.size();
                m_last_question_ms = now;
            } else if (kCapabilityQuestion.starts_with(rest)) {
                unfinished = true;
            }
            if (asked > 0) {
                i += asked;
                continue;
            }
            if (unfinished) break;
            passed += m_carry[i++];
        }
        m_carry.erase(0, i);
        return passed;
    }

    // The answers due by now, to the program's terminal.
    std::string due(int64_t now) {
        std::string out;
        while (!m_schedule.empty() && m_schedule.front().due_ms <= now) {
            out += m_schedule.front().bytes;
            m_schedule.pop_front();
            m_last_delivery_ms = now;
        }
        return out;
    }

    int timeout_ms(int64_t now) const {
        if (m_schedule.empty()) return 100;
        return static_cast<int>(std::clamp<int64_t>(m_schedule.front().due_ms - now, 0, 100));
    }

    // Keys typed: what passes to the program at once.
    std::string take_keys(std::string_view bytes) {
        if (m_pace != Pace::Bytes || m_schedule.empty()) return std::string(bytes);
        m_schedule.push_back({m_schedule.back().due_ms, std::string(bytes)});
        return {};
    }

    bool delivered() const { return m_schedule.empty(); }
    bool settled(int64_t now) const {
        return m_last_question_ms > 0 && delivered() &&
               now - std::max(m_last_question_ms, m_last_delivery_ms) >= 500;
    }

  private:
    void answer(std::string_view bytes, int64_t now) {
        m_last_question_ms = now;
        if (bytes.empty() || m_pace == Pace::Never) return;
        if (m_pace != Pace::Bytes) {
            m_schedule.push_back(
                {now + (m_pace == Pace::Whole ? m_delay_ms : 0), std::string(bytes)});
            return;
        }
        for (char c : bytes) {
            const int64_t after =
                m_schedule.empty() ? now : std::max(now, m_schedule.back().due_ms);
            m_schedule.push_back({after + m_delay_ms, std::string(1, c)});
        }
    }

    Pace m_pace;
    int64_t m_delay_ms;
    std::string m_carry;
    std::deque<Delivery> m_schedule;
    int64_t m_last_question_ms = 0;
    int64_t m_last_delivery_ms = 0;
};

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool parse_mode(std::string_view mode, Pace& pace, int64_t& delay_ms) {
    if (mode == "now" || mode == "never") {
        pace = mode == "now" ? Pace::Now : Pace::Never;
        return true;
    }
    const std::size_t colon = mode.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view kind = mode.substr(0, colon);
    if (kind != "whole" && kind != "bytes") return false;
    pace = kind == "whole" ? Pace::Whole : Pace::Bytes;
    delay_ms = std::atoll(std::string(mode.substr(colon + 1)).c_str());
    return delay_ms > 0;
}

// What the terminal holds unread, read as it stands.
std::string unread_input(int tty) {
    termios raw{};
    tcgetattr(tty, &raw);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);
    std::string left;
    char bytes[256];
    ssize_t n;
    while ((n = read(tty, bytes, sizeof bytes)) > 0)
        left.append(bytes, static_cast<std::size_t>(n));
    return left;
}

}  // namespace

int main(int argc, char** argv) {
    Pace pace = Pace::Now;
    int64_t delay_ms = 0;
    if (argc < 4 || !parse_mode(argv[1], pace, delay_ms)) {
        std::fprintf(stderr,
                     "usage: answer_relay now|never|whole:MS|bytes:MS SETTLED_FILE PROGRAM...\n");
        return 2;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 2;
    const std::string name = ptsname(master);
    // The relay's own hold on the program's terminal, to read what is left on it.
    const int tty = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios outer{};
    winsize size{};
    if (tty < 0 || tcgetattr(STDIN_FILENO, &outer) != 0) return 2;
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    tcsetattr(tty, TCSANOW, &outer);
    ioctl(tty, TIOCSWINSZ, &size);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int own = open(name.c_str(), O_RDWR);  // the session's controlling terminal
        if (own < 0) _exit(127);
        dup2(own, STDIN_FILENO);
        dup2(own, STDOUT_FILENO);
        dup2(own, STDERR_FILENO);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    termios raw = outer;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    Relay relay(pace, delay_ms);
    int status = -1;
    bool settled_made = false;
    int64_t ended_ms = 0;
    for (;;) {
        const int64_t now = now_ms();
        write_all(master, relay.due(now));
        if (!settled_made && relay.settled(now)) {
            std::ofstream(argv[2]) << "settled\n";
            settled_made = true;
        }
        if (status < 0) {
            int wait_status = 0;
            if (waitpid(child, &wait_status, WNOHANG) == child) {
                status =
                    WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
                ended_ms = now;
            }
        }
        // What arrives after the program ended is the shell's to read.
        if (status >= 0 && relay.delivered() && now - ended_ms >= 300) break;
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, status < 0 ? 2 : 1, relay.timeout_ms(now)) <= 0) continue;
        char bytes[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, bytes, sizeof bytes);
            if (n > 0) {
                write_all(STDOUT_FILENO,
                          relay.take_output({bytes, static_cast<std::size_t>(n)}, now_ms()));
            }
        }
        if (status < 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0) {
                write_all(master, relay.take_keys({bytes, static_cast<std::size_t>(n)}));
            }
        }
    }
    std::string shown;
    for (char c : unread_input(tty)) shown += c == '\x1B' ? std::string("\\e") : std::string(1, c);
    tcsetattr(STDIN_FILENO, TCSANOW, &outer);
    std::printf("left for the shell: [%s]\n", shown.c_str());
    return status;
}
