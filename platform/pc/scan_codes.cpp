// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/scan_codes.h"

#include <array>
#include <string_view>

namespace platform::scan {

namespace {

// Scan codes of the main keyboard's rows, each key's unshifted and shifted character.
struct KeyRow {
    uint8_t first_scan;
    std::string_view plain;
    std::string_view shifted;
};

constexpr std::array kRows{
    KeyRow{0x02, "1234567890-=", "!@#$%^&*()_+"},
    KeyRow{0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    KeyRow{0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    KeyRow{0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

uint8_t for_ascii(uint8_t character) {
    switch (character) {
        case 0x1B:
            return kEsc;
        case 0x08:
            return kBackspace;
        case 0x7F:
            return kBackspace;  // Ctrl+Backspace
        case 0x09:
            return kTab;
        case 0x0D:
            return kEnter;
        case 0x0A:
            return kEnter;  // Ctrl+Enter
        case ' ':
            return kSpace;
        default:
            break;
    }
    if (character >= 0x01 && character <= 0x1A) return for_ascii('a' + character - 1);
    for (const KeyRow& row : kRows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i) {
            if (row.plain[i] == character || row.shifted[i] == character) {
                return static_cast<uint8_t>(row.first_scan + i);
            }
        }
    }
    return 0;
}

uint8_t shifted(uint8_t character) {
    for (const KeyRow& row : kRows) {
        if (std::size_t i = row.plain.find(static_cast<char>(character)); i != row.plain.npos) {
            return static_cast<uint8_t>(row.shifted[i]);
        }
    }
    return character;
}

}  // namespace platform::scan
