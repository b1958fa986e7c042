// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/keyboard_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::terminal {
namespace {

using Form = KeyboardModes::Form;

// The terminal's answers to each question the host writes, as bytes.
struct Case {
    const char* name;
    // Attributes that open with 41 lead to ModifyOtherKeys under the name xterm, but to None under
    // vte-256color.
    const char* term;
    std::vector<std::string> answers;  // to the first questions, then to each further one
    // Pairs with answers by index. An empty string means that the answer ends the asking with no
    // mode to switch on, and the last entry is also what on() must give back.
    std::vector<std::string> writes;   // what the host writes after each answer
    Form form;
    std::string off;
};

// Each answer ends with the primary attributes, the reply that closes a round. In the xterm row
// the second round reports modifyOtherKeys at 1, so off() puts back that 1; the older xterm and
// tmux report no value, so their off() resets the mode without one.
const Case kCases[] = {
    {"kitty",
     "xterm-kitty",
     {"\x1B[?0u\x1B[>1;4000;29c\x1B[?62;c"},
     {"\x1B[>25u"},
     Form::KittyProtocol,
     "\x1B[<u"},
    {"xterm by its version",
     "xterm-256color",
     {"\x1BP>|XTerm(379)\x1B\\\x1B[>41;379;0c\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c",
      "\x1B[>4;1m\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c"},
     {"\x1B[?4m\x1B[c", "\x1B[?1035s\x1B[?1035l\x1B[>4;2m"},
     Form::ModifyOtherKeys,
     "\x1B[>4;1m\x1B[?1035r"},
    {"an older xterm by its attributes, which does not tell modifyOtherKeys",
     "xterm",
     {"\x1B[>41;330;0c\x1B[?64;1;2c", "\x1B[?64;1;2c"},
     {"\x1B[?4m\x1B[c", "\x1B[?1035s\x1B[?1035l\x1B[>4;2m"},
     Form::ModifyOtherKeys,
     "\x1B[>4m\x1B[?1035r"},
    {"tmux",
     "tmux-256color",
     {"\x1BP>|tmux 3.3a\x1B\\\x1B[>84;0;0c\x1B[?1;2c", "\x1B[?1;2c"},
     {"\x1B[?4m\x1B[c", "\x1B[?1035s\x1B[?1035l\x1B[>4;2m"},
     Form::ModifyOtherKeys,
     "\x1B[>4m\x1B[?1035r"},
    {"xterm's attributes from a terminal that is named otherwise",
     "vte-256color",
     {"\x1B[>41;100;0c\x1B[?62c"},
     {""},
     Form::None,
     ""},
    {"another terminal", "xterm-256color", {"\x1B[>65;6800;1c\x1B[?65;1;9c"}, {""}, Form::None, ""},
    {"only the primary attributes", "vt100", {"\x1B[?1;2c"}, {""}, Form::None, ""},
};

TEST(KeyboardModes, TakesTheBestFormThatTheTerminalAnswersFor) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KeyboardModes modes(c.term);
        KeyDecoder decoder;
        ASSERT_EQ(c.answers.size(), c.writes.size());
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_TRUE(modes.asking());
            // The replies must not come out as typed keys; they are collected through take_reports
            // instead.
            EXPECT_TRUE(decoder.feed(c.answers[i], 0).empty());
            EXPECT_EQ(modes.take(decoder.take_reports()), c.writes[i]) << "answer " << i;
        }
        EXPECT_FALSE(modes.asking());
        EXPECT_EQ(modes.form(), c.form);
        EXPECT_EQ(modes.off(), c.off);
        EXPECT_EQ(modes.on(), c.writes.back());
        // Answers that come late change nothing.
        decoder.feed("\x1B[?1u\x1B[?1;2c", 0);
        // In the rows that ended at None, a kitty reply taken this late would otherwise change the
        // form after the host had settled on it.
        EXPECT_EQ(modes.take(decoder.take_reports()), "");
        EXPECT_EQ(modes.form(), c.form);
    }
}

TEST(KeyboardModes, AsksForTheKittyProtocolBeforeThePrimaryAttributes) {
    const std::string questions = KeyboardModes::questions();
    EXPECT_EQ(questions.find("\x1B[?u"), 0u);
    // The sequence is three bytes long, so it must start at size minus 3. Its reply closes the
    // round, so a question placed after it could be answered too late.
    EXPECT_EQ(questions.rfind("\x1B[c"), questions.size() - 3) << "the attributes end it";
}

TEST(KeyboardModes, NothingIsOnBeforeTheAnswers) {
    KeyboardModes modes("xterm-256color");
    EXPECT_EQ(modes.form(), Form::None);
    // With no answer taken, on() and off() are both empty, so there is no mode to undo if the host
    // stops this early.
    EXPECT_EQ(modes.on(), "");
    EXPECT_EQ(modes.off(), "");
}

}  // namespace
}  // namespace platform::terminal
