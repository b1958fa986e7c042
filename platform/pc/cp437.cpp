// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/cp437.h"

#include <string_view>

namespace platform::cp437 {

namespace {

// Glyphs of 00h-1Fh and of 80h-FFh; 20h-7Eh are ASCII and 7Fh is the house.
// 00h and FFh are blank on the screen.
constexpr std::u32string_view kLowGlyphs = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kHouse = U'⌂';
constexpr std::u32string_view kHighGlyphs =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
static_assert(kLowGlyphs.size() == 0x20 && kHighGlyphs.size() == 0x80);
constexpr char32_t kNoBreakSpace = U'\u00A0';

// Fallbacks of the same bytes: the character, and "L" under the ones that
// are VT100 line drawing letters rather than ASCII.
constexpr std::string_view kLowCodes = " oo*`**~#o#mfdd*><|!PS_|-.+,L-^v";
constexpr std::string_view kLowKinds = "    L  L                LLLL    ";
constexpr char kHouseCode = '^';
constexpr std::string_view kHighCodes =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUc}YPf"
    "aiounNao?--24!<>"
    "haaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000"
    "aBG{SsutFOOd8fen"
    "=gzy||/~f~.vn2# ";
constexpr std::string_view kHighKinds =
    "                "
    "            L   "
    "                "
    "LLLLLLLLLLLLLLLL"
    "LLLLLLLLLLLLLLLL"
    "LLLLLLLLLLLLLLLL"
    "   L            "
    " LLL    LL      ";
static_assert(kLowCodes.size() == 0x20 && kLowKinds.size() == 0x20);
static_assert(kHighCodes.size() == 0x80 && kHighKinds.size() == 0x80);

Fallback from_tables(std::string_view codes, std::string_view kinds, std::size_t index) {
    bool line = kinds[index] == 'L';
    return {line ? FallbackKind::LineDrawing : FallbackKind::Ascii, codes[index]};
}

}  // namespace

char32_t unicode_for(uint8_t byte) {
    if (byte < 0x20) return kLowGlyphs[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return kHouse;
    return kHighGlyphs[byte - 0x80];
}

std::optional<uint8_t> cp437_for(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<uint8_t>(character);
    if (character == kNoBreakSpace) return 0xFF;
    if (character == kHouse) return 0x7F;
    // Bytes 00h and FFh show as a blank but are not one.
    for (std::size_t i = 1; i < kLowGlyphs.size(); ++i) {
        if (kLowGlyphs[i] == character) return static_cast<uint8_t>(i);
    }
    for (std::size_t i = 0; i + 1 < kHighGlyphs.size(); ++i) {
        if (kHighGlyphs[i] == character) return static_cast<uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

Fallback fallback_for(uint8_t byte) {
    if (byte < 0x20) return from_tables(kLowCodes, kLowKinds, byte);
    if (byte < 0x7F) return {FallbackKind::Ascii, static_cast<char>(byte)};
    if (byte == 0x7F) return {FallbackKind::Ascii, kHouseCode};
    return from_tables(kHighCodes, kHighKinds, byte - 0x80);
}

}  // namespace platform::cp437
