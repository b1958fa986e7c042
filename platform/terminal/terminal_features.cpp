// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_features.h"

#include <array>

#include "platform/terminal/terminfo.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace platform::terminal {

namespace {

// DECSCUSR's blinking underline.
constexpr int kBlinkingUnderline = 3;

bool starts_with_any(std::string_view term, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (term.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// Terminals that take DECSCUSR and OSC 12 and 112 although their terminfo
// entries do not say so (rxvt-unicode, st, mlterm, kitty's); not screen,
// which passes neither on, nor the Linux console, which has its own.
bool known_to_set_the_cursor(std::string_view term) {
    return starts_with_any(term, {"xterm", "rxvt", "alacritty", "st", "mlterm", "vte", "kitty",
                                  "foot", "tmux"});
}

// Terminals that take SGR 5 but show no blink: alacritty, and rxvt-unicode
// as it comes.
bool known_to_ignore_blink(std::string_view term) {
    return starts_with_any(term, {"alacritty", "rxvt"});
}

// A string capability as it stands in the entry, or nothing.
std::string_view raw_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

void set_cursor_shape(TerminalFeatures& features, std::string_view term) {
    const std::string_view shape = raw_capability("Ss");
    if (!shape.empty()) {
        features.underline_cursor = tiparm(shape.data(), kBlinkingUnderline);
        features.own_cursor_shape = capability_bytes("Se");
    } else if (known_to_set_the_cursor(term)) {
        features.underline_cursor = "\x1b[3 q";
    }
    // DECSCUSR 0 is each terminal's configured shape.
    if (!features.underline_cursor.empty() && features.own_cursor_shape.empty()) {
        features.own_cursor_shape = "\x1b[0 q";
    }
}

void set_cursor_colour(TerminalFeatures& features, std::string_view term) {
    constexpr std::string_view kParameter = "%p1%s";
    const std::string_view colour = raw_capability("Cs");
    const std::size_t at = colour.find(kParameter);
    if (at != std::string_view::npos) {
        features.cursor_colour_start = colour.substr(0, at);
        features.cursor_colour_end = colour.substr(at + kParameter.size());
        features.own_cursor_colour = capability_bytes("Cr");
    } else if (known_to_set_the_cursor(term)) {
        features.cursor_colour_start = "\x1b]12;";
        features.cursor_colour_end = "\a";
    }
    if (!features.cursor_colour_start.empty() && features.own_cursor_colour.empty()) {
        features.own_cursor_colour = "\x1b]112\a";
    }
}

}  // namespace

TerminalFeatures features_for(std::string_view term) {
    TerminalFeatures features;
    set_cursor_shape(features, term);
    set_cursor_colour(features, term);
    // Without the capability, ncurses sends no blink at all.
    features.blinks_text = !raw_capability("blink").empty() && !known_to_ignore_blink(term);
    return features;
}

}  // namespace platform::terminal
