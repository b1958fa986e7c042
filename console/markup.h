// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The control codes of the screen writer's markup strings. A markup string
// is built from pieces and ends with END; an attribute of 00h after ATTR does
// not end it.
namespace console::markup {

// The control bytes, for the screen writer and whatever builds markup by byte.
namespace code {
inline constexpr uint8_t kAttr = 0xFF;  // followed by the attribute byte
inline constexpr uint8_t kCls = 0xFE;
inline constexpr uint8_t kHome = 0xFD;
inline constexpr uint8_t kShowCursor = 0xFC;
inline constexpr uint8_t kUp = 0xED;
inline constexpr uint8_t kDown = 0xEC;
inline constexpr uint8_t kLeft = 0xEA;
inline constexpr uint8_t kRight = 0xEB;
inline constexpr uint8_t kNewLine = 0x0D;
inline constexpr uint8_t kEnd = 0x00;
}  // namespace code

// A control byte as a piece of a markup string: a view of one character that
// lives as long as the program.
template <uint8_t Code>
inline constexpr char kCodeCharacter = static_cast<char>(Code);
template <uint8_t Code>
inline constexpr std::string_view kCodePiece{&kCodeCharacter<Code>, 1};

inline constexpr std::string_view CLS = kCodePiece<code::kCls>;
inline constexpr std::string_view HOME = kCodePiece<code::kHome>;
inline constexpr std::string_view SHOWCUR = kCodePiece<code::kShowCursor>;
inline constexpr std::string_view UP = kCodePiece<code::kUp>;
inline constexpr std::string_view DOWN = kCodePiece<code::kDown>;
inline constexpr std::string_view LEFT = kCodePiece<code::kLeft>;
inline constexpr std::string_view RIGHT = kCodePiece<code::kRight>;
inline constexpr std::string_view NL = kCodePiece<code::kNewLine>;

// ATTR followed by its attribute byte.
std::string ATTR(uint8_t attribute);
// A character given by its code, for the named characters of a string.
std::string chr(uint8_t character);

// The pieces joined, with END appended.
std::string build(std::initializer_list<std::string_view> pieces);

}  // namespace console::markup
