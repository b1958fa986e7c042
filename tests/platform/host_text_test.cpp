// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/host_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::host_text {
namespace {

// Converts between UTF-8 and code page 437. What the page lacks, or bytes that are not valid
// UTF-8, is dropped when taken as typed keys but becomes a question mark when shown, so the
// snowman in the table gives nothing as a key and ? on the screen.
struct Case {
    const char* label;
    std::string utf8;
    std::string keyboard;  // as keys are typed
    std::string shown;     // as the screen shows a host name
};

const Case kCases[] = {
    {"ASCII", "notes.txt", "notes.txt", "notes.txt"},
    {"in the code page", "caf\xC3\xA9 \xC2\xA0\xE2\x96\xA0\xCE\xA9", "caf\x82 \xFF\xFE\xEA",
     "caf\x82 \xFF\xFE\xEA"},
    {"outside the code page", "\xE2\x82\xAC\xE2\x98\x83x", "x", "??x"},
    {"control codes", "a\tb\nc\x7F", "a\tb\nc\x7F", "a?b?c?"},
    {"not UTF-8", "a\xFF\xC3(\xE2\x82", "a(",
     "a?"
     "?(?"},
    {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80z", "z", "???z"},
};

TEST(HostText, MapsUtf8ToCodePage437AsTheKeyboardAndTheScreenDo) {
    for (const Case& c : kCases) {
        EXPECT_EQ(keyboard_cp437(c.utf8), c.keyboard) << c.label;
        EXPECT_EQ(shown_cp437(c.utf8), c.shown) << c.label;
    }
}

TEST(HostText, SpellsCodePage437InUtf8) {
    EXPECT_EQ(utf8_from_cp437("caf\x82 \xFF\xFE\xEA."),
              "caf\xC3\xA9 \xC2\xA0\xE2\x96\xA0\xCE\xA9.");
    // The upper half must come back byte for byte, so no two of these bytes may share a spelling.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(keyboard_cp437(utf8_from_cp437(one)), one) << byte;
    }
}

// The blank is put before an argument whatever becomes of its text: the snowman maps to nothing,
// which leaves the tail ending in a blank.
TEST(HostText, CommandTailIsEachArgumentAfterABlankInCodePage437) {
    char my[] = "my";
    char cafe[] = "caf\xC3\xA9.txt";
    char snow[] = "\xE2\x98\x83";
    char* arguments[] = {my, cafe, snow};
    EXPECT_EQ(command_tail(arguments), " my caf\x82.txt ");
    EXPECT_EQ(command_tail({}), "");
}

}  // namespace
}  // namespace platform::host_text
