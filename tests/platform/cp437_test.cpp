// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace platform::cp437 {
namespace {

// Checks the mapping of code page 437 bytes to Unicode glyphs, the way back, and the fallback of
// each byte to ASCII or line drawing. Tables pin chosen pairs, while loops over the byte range
// check what must hold throughout: distinct glyphs, a round trip, a width of one column and
// printable fallback codes. The width test changes the locale of the whole process for its
// duration.
struct GlyphCase {
    uint8_t byte;
    char32_t glyph;
};

// Control codes appear here as pictures, not by their control meaning: 0x0D is a note, not a
// carriage return.
const GlyphCase kGlyphs[] = {
    {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0D, U'♪'}, {0x10, U'►'},
    {0x11, U'◄'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'},
    {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x82, U'é'},
    {0x9C, U'£'}, {0x9E, U'₧'}, {0xAE, U'«'}, {0xAF, U'»'}, {0xB0, U'░'}, {0xB3, U'│'},
    {0xBA, U'║'}, {0xBB, U'╗'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xCE, U'╬'},
    {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE3, U'π'},
    {0xEC, U'∞'}, {0xF8, U'°'}, {0xFD, U'²'}, {0xFE, U'■'}, {0xFF, U' '},
};

TEST(Cp437, ShowsEachByteAsItsGlyph) {
    for (const GlyphCase& c : kGlyphs) {
        EXPECT_EQ(static_cast<uint32_t>(unicode_for(c.byte)), static_cast<uint32_t>(c.glyph))
            << "byte " << int{c.byte};
    }
}

TEST(Cp437, EveryGlyphButTheBlanksIsItsOwn) {
    std::set<char32_t> seen;
    // The loop leaves out 0x00 and 0xFF, the blanks at both ends of the page; insert reports false
    // as soon as two bytes share a glyph.
    for (int b = 0x01; b <= 0xFE; ++b) {
        EXPECT_TRUE(seen.insert(unicode_for(static_cast<uint8_t>(b))).second) << "byte " << b;
        EXPECT_EQ(cp437_for(unicode_for(static_cast<uint8_t>(b))), b) << "byte " << b;
    }
}

TEST(Cp437, MapsCharactersBackToBytes) {
    // Byte 0x00 shows a space too, but the way back must choose 0x20.
    EXPECT_EQ(cp437_for(U' '), 0x20);
    EXPECT_EQ(cp437_for(U'\u00A0'), 0xFF);
    EXPECT_EQ(cp437_for(U'é'), 0x82);
    // The way back starts from the picture, not the code: U'☺' gives 0x01, while the control
    // character U'\x01' has no byte.
    EXPECT_EQ(cp437_for(U'\0'), std::nullopt);
    EXPECT_EQ(cp437_for(U'\x01'), std::nullopt);
    EXPECT_EQ(cp437_for(U'\x7F'), std::nullopt);
    EXPECT_EQ(cp437_for(U'€'), std::nullopt);
    EXPECT_EQ(cp437_for(U'ø'), std::nullopt);
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
    // wcwidth follows LC_CTYPE, and in a locale without these characters it would give -1 for
    // them, so the test can't run there.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int b = 0; b < 256; ++b) {
        auto glyph = static_cast<wchar_t>(unicode_for(static_cast<uint8_t>(b)));
        EXPECT_EQ(wcwidth(glyph), 1) << "byte " << b;
    }
    // The setting is process-wide; "C" is what a program starts with, so later tests find it as
    // before.
    std::setlocale(LC_CTYPE, "C");
}

struct FallbackCase {
    uint8_t byte;
    Fallback fallback;
};

constexpr Fallback ascii(char c) {
    return {FallbackKind::Ascii, c};
}
// The code is a letter of the VT100 line drawing set, such as q for a horizontal and x for a
// vertical line. Single and double lines share one: 0xB3 and 0xBA both give x.
constexpr Fallback line(char c) {
    return {FallbackKind::LineDrawing, c};
}

const FallbackCase kFallbacks[] = {
    {0x00, ascii(' ')}, {0x41, ascii('A')}, {0xFF, ascii(' ')}, {0x82, ascii('e')},
    {0x8E, ascii('A')}, {0xA4, ascii('n')}, {0xAE, ascii('<')}, {0xAF, ascii('>')},
    {0x10, ascii('>')}, {0x11, ascii('<')}, {0x7F, ascii('^')}, {0xE1, ascii('B')},
    {0x18, line('-')},  {0x19, line('.')},  {0x1A, line('+')},  {0x1B, line(',')},
    {0xB3, line('x')},  {0xBA, line('x')},  {0xC4, line('q')},  {0xCD, line('q')},
    {0xDA, line('l')},  {0xC9, line('l')},  {0xBF, line('k')},  {0xBB, line('k')},
    {0xC0, line('m')},  {0xC8, line('m')},  {0xD9, line('j')},  {0xBC, line('j')},
    {0xC3, line('t')},  {0xCC, line('t')},  {0xB4, line('u')},  {0xB9, line('u')},
    {0xC2, line('w')},  {0xCB, line('w')},  {0xC1, line('v')},  {0xCA, line('v')},
    {0xC5, line('n')},  {0xCE, line('n')},  {0xB1, line('a')},  {0xDB, line('0')},
    {0x9C, line('}')},  {0xE3, line('{')},  {0xF1, line('g')},  {0xF8, line('f')},
};

TEST(Cp437, FallsBackToLineDrawingAndAscii) {
    for (const FallbackCase& c : kFallbacks) {
        Fallback f = fallback_for(c.byte);
        EXPECT_EQ(f.kind, c.fallback.kind) << "byte " << int{c.byte};
        EXPECT_EQ(f.code, c.fallback.code) << "byte " << int{c.byte};
    }
}

TEST(Cp437, EveryFallbackIsPrintableAndEveryBoxPieceIsLineDrawing) {
    // Corners are j to m, the crossing n, tees t to w, and straight lines q and x.
    const std::string line_letters = "jklmnqtuvwx";
    for (int b = 0; b < 256; ++b) {
        Fallback f = fallback_for(static_cast<uint8_t>(b));
        EXPECT_GE(f.code, 0x20) << "byte " << b;
        EXPECT_LT(f.code, 0x7F) << "byte " << b;
        // Box pieces run from 0xB3 to 0xDA. The blocks after them are held only to the printable
        // range: 0xDB falls back to '0', which is not among these letters.
        if (b >= 0xB3 && b <= 0xDA) {
            EXPECT_EQ(f.kind, FallbackKind::LineDrawing) << "byte " << b;
            EXPECT_NE(line_letters.find(f.code), std::string::npos) << "byte " << b;
        }
    }
}

}  // namespace
}  // namespace platform::cp437
