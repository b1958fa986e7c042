// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// Code page 437, the character set of the PC's text mode and of its keyboard.
namespace platform::cp437 {

// The glyph that the adapter shows for a byte: every byte has one, control
// codes included. 00h and FFh show as a blank (U+0020).
char32_t unicode_for(uint8_t byte);

// The byte whose glyph is this character (FFh for U+00A0, the no-break
// space); none for characters outside the code page and for control codes.
std::optional<uint8_t> cp437_for(char32_t character);

// How a glyph is drawn where the terminal cannot show Unicode: a line
// drawing character of the terminal's alternate character set, named by its
// VT100 letter ('q' horizontal line, 'l' upper left corner, ...), or the
// nearest ASCII character.
enum class FallbackKind { Ascii, LineDrawing };
struct Fallback {
    FallbackKind kind = FallbackKind::Ascii;
    char code = ' ';
    friend bool operator==(const Fallback&, const Fallback&) = default;
};
Fallback fallback_for(uint8_t byte);

}  // namespace platform::cp437
