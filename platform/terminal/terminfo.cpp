// SPDX-License-Identifier: GPL-3.0-or-later
// Everything that needs term.h, which defines a macro for every capability
// name (bell, lines, cursor_visible, ...): it comes after our own headers.
#include "platform/terminal/terminfo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_host.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace platform::terminal {

namespace {

const char* string_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

std::string* g_collecting = nullptr;
int collect(int character) {
    g_collecting->push_back(static_cast<char>(character));
    return character;
}

}  // namespace

std::string capability_bytes(const char* name) {
    std::string out;
    const char* value = string_capability(name);
    if (value == nullptr) return out;
    g_collecting = &out;
    tputs(value, 1, collect);
    g_collecting = nullptr;
    return out;
}

bool stdio_is_terminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

// Linux checks a write of no bytes as any other: EBADF for a descriptor
// opened for reading only, EIO once the terminal is hung up.
bool terminal_writable(int fd) {
    return ::write(fd, "", 0) == 0;
}

namespace {

// The colours of a terminfo entry: -1 where there is no such entry.
int entry_colours(const std::string& name) {
    int error = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) return -1;
    const int colours = std::max(tigetnum("colors"), 0);
    del_curterm(cur_term);
    return colours;
}

}  // namespace

std::string richer_colour_entry(const std::string& term) {
    constexpr int kRich = 256;
    if (term.empty()) return {};
    const std::string richer = term + "-256color";
    const int own = entry_colours(term);
    // An entry without colours stays so: the machine's adapter is monochrome then.
    if (own <= 0 || own >= kRich || entry_colours(richer) < kRich) return {};
    return richer;
}

bool check_terminal(std::string_view program) {
    std::string name(program);
    if (!stdio_is_terminal()) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name.c_str());
        return false;
    }
    if (!terminal_writable(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: the terminal on standard output cannot be written: %s\n",
                     name.c_str(), std::strerror(errno));
        return false;
    }
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        std::fprintf(stderr, "%s: TERM is not set\n", name.c_str());
        return false;
    }
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        std::fprintf(stderr, "%s: unknown terminal type \"%s\"\n", name.c_str(), type);
        return false;
    }
    bool addressable = string_capability("cup") != nullptr;
    del_curterm(cur_term);
    if (!addressable) {
        std::fprintf(stderr, "%s: the terminal \"%s\" cannot place the cursor\n", name.c_str(),
                     type);
    }
    return addressable;
}

}  // namespace platform::terminal
