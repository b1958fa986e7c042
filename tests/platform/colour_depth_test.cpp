// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/colour_depth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminfo.h"

namespace platform::terminal {
namespace {

// The answers to the questions at start, as a terminal sends them.
struct Case {
    const char* name;
    // Raw bytes, several answers in a row. Values in the capability answers are pairs of hex
    // digits, so 3838 is the 88 of its label.
    std::string answers;
    bool richer;  // whether the 256-colour entry is taken
};

const Case kCases[] = {
    {"mlterm: colors answered", "\x1BP1+r636f6c6f7273=323536\x1B\\\x1B[>24;279;0c\x1B[?63;1c",
     true},
    {"xterm: by its version", "\x1BP>|XTerm(379)\x1B\\\x1B[>41;379;0c\x1B[?64;1;2c", true},
    {"tmux: by its version", "\x1BP>|tmux 3.3a\x1B\\\x1B[>84;0;0c\x1B[?1;2c", true},
    {"colors answered as 88", "\x1BP1+r636f6c6f7273=3838\x1B\\\x1B[?62c", false},
    {"colors answered as 16777216", "\x1BP1+r636f6c6f7273=3136373737323136\x1B\\\x1B[?62c", true},
    {"colors not known to it", "\x1BP0+r636f6c6f7273\x1B\\\x1B[?62c", false},
    {"another capability", "\x1BP1+r524742=38\x1B\\\x1B[?62c", false},
    {"colors that are no number", "\x1BP1+r636f6c6f7273=3235367a\x1B\\\x1B[?62c", false},
    {"another terminal's version", "\x1BP>|foot(1.13.1)\x1B\\\x1B[?62c", false},
    {"only the attributes", "\x1B[>1;4000;26c\x1B[?62;c", false},
};

// Each round takes the whole path: the decoder is fed the raw answers, take_reports hands over
// what it gathered, and depth decides from that.
TEST(ColourDepth, TakesTheRicherEntryWhereTheTerminalSaysItShows256Colours) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ColourDepth depth("xterm-256color");
        EXPECT_EQ(depth.question(), "\x1BP+q636f6c6f7273\x1B\\");
        KeyDecoder decoder;
        // Nothing may come out of feed itself, or an answer would pass for input; it is held until
        // take_reports collects it.
        EXPECT_TRUE(decoder.feed(c.answers, 0).empty());
        const std::optional<std::string> entry = depth.take(decoder.take_reports());
        // What comes back is the very name given to the constructor, or nothing at all.
        EXPECT_EQ(entry, c.richer ? std::optional<std::string>("xterm-256color") : std::nullopt);
        // Taken once: answers that come again change nothing.
        decoder.feed(c.answers, 0);
        EXPECT_EQ(depth.take(decoder.take_reports()), std::nullopt);
    }
}

// An empty name means that there is no richer entry to change to, so asking would be pointless.
// The XTerm version that earns the entry in the cases above earns nothing here.
TEST(ColourDepth, WithoutARicherEntryAsksNothingAndTakesNothing) {
    ColourDepth depth("");
    EXPECT_EQ(depth.question(), "");
    KeyDecoder decoder;
    decoder.feed("\x1BP>|XTerm(379)\x1B\\", 0);
    EXPECT_EQ(depth.take(decoder.take_reports()), std::nullopt);
}

// From the machine's terminfo (ncurses-base's entries).
TEST(RicherColourEntry, OnlyForATermThatNamesItsTerminalInGeneral) {
    struct Entry {
        const char* term;
        // Empty where no richer entry is to be offered.
        const char* richer;
    };
    // Only the two general names gain a suffix; a term that already has it, one without such a
    // variant, an unknown one and an empty one give an empty string.
    const Entry entries[] = {
        {"xterm", "xterm-256color"}, {"screen", "screen-256color"},
        {"xterm-256color", ""},      {"vt100", ""},
        {"no-such-terminal", ""},    {"", ""},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(richer_colour_entry(e.term), e.richer) << e.term;
    }
}

}  // namespace
}  // namespace platform::terminal
