// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Text between the host, which spells it in UTF-8, and the PC, which holds
// it in code page 437.
namespace platform::host_text {

// The character that UTF-8 text begins with and its length in bytes; no
// character for bytes that are not UTF-8 (the length is then what to skip),
// and not complete when the text ends inside the character.
struct Utf8Character {
    std::size_t length = 1;
    std::optional<char32_t> character;
    bool complete = true;
};
Utf8Character decode_utf8(std::string_view utf8);

// As the keyboard delivers text: ASCII as it is, every other character as
// its code page 437 byte; a character outside the code page, and a byte
// that is not UTF-8, is dropped.
std::string keyboard_cp437(std::string_view utf8);

// For the screen: printable ASCII as it is, every other character as its
// code page 437 byte, and "?" for what cannot be shown as text (control
// codes, characters outside the code page, bytes that are not UTF-8).
std::string shown_cp437(std::string_view utf8);

// Text for a field of the given width: as it is when it fits, else cut so
// that "..." ends it at the field's last column.
std::string fit_width(std::string shown, std::size_t width);

// Code page 437 text as the host spells it: ASCII as it is, every other
// byte as its glyph (FFh as the no-break space).
std::string utf8_from_cp437(std::string_view cp437);

// Appends a character in UTF-8.
void append_utf8(std::string& out, char32_t character);

// What DOS hands a program as its command tail: each argument after a
// blank, as the keyboard would have typed it.
std::string command_tail(std::span<char* const> arguments);

}  // namespace platform::host_text
