#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The control codes of the screen writer's markup strings. A markup string
// is built from pieces and ends with END; an attribute of 00h after ATTR does
// not end it.
namespace console::markup {

inline constexpr std::string_view CLS = "\xFE";
inline constexpr std::string_view HOME = "\xFD";
inline constexpr std::string_view SHOWCUR = "\xFC";
inline constexpr std::string_view UP = "\xED";
inline constexpr std::string_view DOWN = "\xEC";
inline constexpr std::string_view LEFT = "\xEA";
inline constexpr std::string_view RIGHT = "\xEB";
inline constexpr std::string_view NL = "\x0D";
inline constexpr char kEnd = '\0';

// ATTR followed by its attribute byte.
std::string ATTR(uint8_t attribute);
// A character given by its code, for the named characters of a string.
std::string chr(uint8_t character);

// The pieces joined, with END appended.
std::string build(std::initializer_list<std::string_view> pieces);

}  // namespace console::markup
