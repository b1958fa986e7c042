// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/markup.h"

namespace console::markup {

// Makes the pieces of markup strings and joins them; lengths are carried explicitly, so an
// attribute of 00h stays in the string as an ordinary byte.
std::string ATTR(uint8_t attribute) {
    return {static_cast<char>(code::kAttr), static_cast<char>(attribute)};
}

std::string chr(uint8_t character) {
    return std::string(1, static_cast<char>(character));
}

std::string build(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    out.push_back(static_cast<char>(code::kEnd));
    return out;
}

}  // namespace console::markup
