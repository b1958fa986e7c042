// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/host_text.h"

#include <cstdint>
#include <optional>

#include "platform/pc/cp437.h"

namespace platform::host_text {
namespace {

constexpr char32_t kNoBreakSpace = U'\u00A0';

enum class Unshown { Dropped, Question };

std::string to_cp437(std::string_view utf8, Unshown unshown) {
    std::string out;
    while (!utf8.empty()) {
        const Utf8Character d = decode_utf8(utf8);
        utf8.remove_prefix(d.length);
        std::optional<uint8_t> byte;
        if (d.character && *d.character < 0x80) {
            const bool control = *d.character < 0x20 || *d.character == 0x7F;
            if (unshown == Unshown::Dropped || !control) byte = static_cast<uint8_t>(*d.character);
        } else if (d.character) {
            byte = cp437::cp437_for(*d.character);
        }
        if (byte) {
            out += static_cast<char>(*byte);
        } else if (unshown == Unshown::Question) {
            out += '?';
        }
    }
    return out;
}

}  // namespace

Utf8Character decode_utf8(std::string_view utf8) {
    const auto lead = static_cast<uint8_t>(utf8[0]);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return {1, std::nullopt};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == utf8.size()) return {i, std::nullopt, false};
        const auto next = static_cast<uint8_t>(utf8[i]);
        if ((next & 0xC0) != 0x80) return {i, std::nullopt};
        code = code << 6 | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {length, std::nullopt};
    }
    return {length, code};
}

std::string keyboard_cp437(std::string_view utf8) {
    return to_cp437(utf8, Unshown::Dropped);
}

std::string shown_cp437(std::string_view utf8) {
    return to_cp437(utf8, Unshown::Question);
}

std::string fit_width(std::string shown, std::size_t width) {
    constexpr std::string_view kCut = "...";
    if (shown.size() > width) shown.replace(width - kCut.size(), std::string::npos, kCut);
    return shown;
}

std::string utf8_from_cp437(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            append_utf8(out, byte == 0xFF ? kNoBreakSpace : cp437::unicode_for(byte));
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string command_tail(std::span<char* const> arguments) {
    std::string tail;
    for (const char* argument : arguments) {
        tail += ' ';
        tail += keyboard_cp437(argument);
    }
    return tail;
}

}  // namespace platform::host_text
