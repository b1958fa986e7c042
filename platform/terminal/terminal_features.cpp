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

// Terminals that take DECSCUSR and OSC 12 and 112 although their terminfo
// entries may not say so (rxvt-unicode's, kitty's), with the DECSCUSR that
// gives each its own shape back: 0, its configured shape, where it means
// that; the steady block that it starts with where 0 is a blinking block.
// Not mlterm, which ignores OSC 12: its underline would be drawn in its own
// cursor colour, black on a black cell, where its block shows the cell
// reversed. Not screen, which passes neither on, nor the Linux console,
// which has its own.
struct KnownTerminal {
    std::string_view name;  // TERM's beginning
    std::string_view own_cursor_shape;
};
constexpr std::string_view kConfiguredShape = "\x1b[0 q";
constexpr std::string_view kSteadyBlock = "\x1b[2 q";
constexpr KnownTerminal kCursorSetters[] = {
    {"xterm", kSteadyBlock},         {"rxvt", kSteadyBlock},      {"st", kSteadyBlock},
    {"alacritty", kConfiguredShape}, {"kitty", kConfiguredShape}, {"vte", kConfiguredShape},
    {"foot", kConfiguredShape},      {"tmux", kConfiguredShape},
};

const KnownTerminal* known_cursor_setter(std::string_view term) {
    for (const KnownTerminal& known : kCursorSetters) {
        if (term.substr(0, known.name.size()) == known.name) return &known;
    }
    return nullptr;
}

// Terminals that take SGR 5 but show no blink: alacritty, and rxvt-unicode
// as it comes.
bool known_to_ignore_blink(std::string_view term) {
    return term.starts_with("alacritty") || term.starts_with("rxvt");
}

// A string capability as it stands in the entry, or nothing.
std::string_view raw_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

void set_cursor_shape(TerminalFeatures& features, std::string_view term) {
    const KnownTerminal* known = known_cursor_setter(term);
    const std::string_view shape = raw_capability("Ss");
    if (!shape.empty()) {
        features.underline_cursor = tiparm(shape.data(), kBlinkingUnderline);
        features.own_cursor_shape = capability_bytes("Se");
    } else if (known != nullptr) {
        features.underline_cursor = "\x1b[3 q";
    }
    if (!features.underline_cursor.empty() && features.own_cursor_shape.empty()) {
        features.own_cursor_shape = known != nullptr ? known->own_cursor_shape : kConfiguredShape;
    }
}

void set_cursor_colour(TerminalFeatures& features, std::string_view term) {
    constexpr std::string_view kParameter = "%p1%s";
    const std::string_view colour = raw_capability("Cs");
    const std::size_t at = colour.find(kParameter);
    // Chosen as views and stored once: GCC 12 at -O3 warns falsely of an
    // overlap where a literal is assigned on one branch and a part on the other.
    std::string_view start;
    std::string_view end;
    std::string own;
    if (at != std::string_view::npos) {
        start = colour.substr(0, at);
        end = colour.substr(at + kParameter.size());
        own = capability_bytes("Cr");
    } else if (known_cursor_setter(term) != nullptr) {
        start = "\x1b]12;";
        end = "\a";
    }
    if (start.empty()) return;
    features.cursor_colour_start = std::string(start);
    features.cursor_colour_end = std::string(end);
    features.own_cursor_colour = own.empty() ? std::string("\x1b]112\a") : own;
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
