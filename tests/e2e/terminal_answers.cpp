// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the controlling terminal how its keyboard modes stand (xterm's
// modifyOtherKeys, and the NumLock modifiers of mode 1035) and prints its
// answers on standard output, Esc written as "\e", on one line. The
// terminal's modes are as they were when it ends.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The primary device attributes at the end: every terminal answers them.
constexpr std::string_view kQuestions = "\x1B[?4m\x1B[?1035$p\x1B[c";
constexpr int kWaitMs = 5000;

bool ends_with_attributes(const std::string& answers) {
    const std::size_t last = answers.rfind("\x1B[?");
    return last != std::string::npos && answers.back() == 'c' &&
           answers.find('$', last) == std::string::npos;
}

}  // namespace

int main() {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    termios before{};
    if (tty < 0 || tcgetattr(tty, &before) != 0) return 1;
    termios raw = before;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    if (write(tty, kQuestions.data(), kQuestions.size()) < 0) return 1;
    std::string answers;
    pollfd input{tty, POLLIN, 0};
    while (!ends_with_attributes(answers) && poll(&input, 1, kWaitMs) > 0) {
        char bytes[256];
        const ssize_t n = read(tty, bytes, sizeof bytes);
        if (n <= 0) break;
        answers.append(bytes, static_cast<std::size_t>(n));
    }
    tcsetattr(tty, TCSANOW, &before);
    close(tty);
    std::string shown;
    for (char c : answers) shown += c == '\x1B' ? std::string("\\e") : std::string(1, c);
    std::printf("%s\n", shown.c_str());
    return 0;
}
