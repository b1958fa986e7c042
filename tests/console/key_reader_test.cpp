// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/key_reader.h"

#include <gtest/gtest.h>

#include "console/markup.h"
#include "platform/pc/scan_codes.h"
#include "tests/console/console_bench.h"
#include "tests/support/keys.h"
#include "tests/support/screen_expect.h"

namespace {

namespace scan = platform::scan;
using namespace test_support::keys;
using console::KeyOutcome;
using console::LineResult;
using platform::CursorPosition;
using platform::Keystroke;

// Feeds scripted keystrokes to the console's key reader on a headless machine and checks what
// comes back and what the screen shows. The first tests cover how a single key is classified, the
// next ones the line editor that builds on those keys, and the last ones the any-key prompt and
// the beep. Keys are queued on the host before the reading call, which then consumes them in
// order. A bench is built afresh for each test or loop round, so no cursor, line or queued key
// carries over.
struct ClassifyCase {
    const char* name;
    Keystroke key;
    KeyOutcome single_outcome;
    // Single-key mode reports letters in upper case, so 'y' comes back as 'Y'. Ignored keys still
    // report their character: 09h for Tab, 0 for keys that have none.
    uint8_t single_character;
    KeyOutcome line_outcome;
    // True when the key leaves a visible trace: a glyph at the cursor, or a new line for Enter.
    bool line_echoes;
};

// The scan code counts as well as the character: '7' from the main keyboard is an ordinary key,
// while '8' carrying the scan code of the Up key is ignored.
const ClassifyCase kClassifyCases[] = {
    {"LowerY", scan::ascii('y'), KeyOutcome::Key, 'Y', KeyOutcome::Key, true},
    {"Digit", scan::ascii('7'), KeyOutcome::Key, '7', KeyOutcome::Key, true},
    {"Enter", kEnter, KeyOutcome::Key, 0x0D, KeyOutcome::Key, true},
    {"Esc", kEsc, KeyOutcome::Escape, 0x1B, KeyOutcome::Escape, false},
    {"Tab", kTab, KeyOutcome::Ignored, 0x09, KeyOutcome::Ignored, false},
    {"Down", kDown, KeyOutcome::Ignored, 0x00, KeyOutcome::Ignored, false},
    {"F9", kF9, KeyOutcome::Ignored, 0x00, KeyOutcome::Ignored, false},
    {"AltA", scan::extended(0x1E), KeyOutcome::Ignored, 0x00, KeyOutcome::Ignored, false},
    {"KeypadDigit", {'8', scan::kUp}, KeyOutcome::Ignored, '8', KeyOutcome::Ignored, false},
    {"KeypadMinus",
     {'-', scan::kKeypadMinus},
     KeyOutcome::Ignored,
     '-',
     KeyOutcome::Ignored,
     false},
    {"KeypadPoint", {'.', scan::kDel}, KeyOutcome::Ignored, '.', KeyOutcome::Ignored, false},
    {"CtrlA", scan::ascii(0x01), KeyOutcome::Key, 0x01, KeyOutcome::Key, true},
    {"Backspace", kBackspace, KeyOutcome::Ignored, 0x08, KeyOutcome::Ignored, false},
    // Backspace is known by its scan code, whatever its character.
    {"CtrlBackspace", kCtrlBackspace, KeyOutcome::Ignored, 0x7F, KeyOutcome::Ignored, false},
    {"KeypadPlus", {'+', scan::kKeypadPlus}, KeyOutcome::Ignored, '+', KeyOutcome::Ignored, false},
    // Below the function keys' range: an ordinary key.
    {"KeypadStar", {'*', scan::kKeypadStar}, KeyOutcome::Key, '*', KeyOutcome::Key, true},
};

class KeyClassification : public testing::TestWithParam<ClassifyCase> {};

TEST_P(KeyClassification, SingleKeyMode) {
    const ClassifyCase& c = GetParam();
    ConsoleBench bench;
    bench.host.type(c.key);
    console::KeyEvent event = bench.console.keys.read_single_key();
    EXPECT_EQ(event.outcome, c.single_outcome);
    EXPECT_EQ(event.character, c.single_character);
    EXPECT_EQ(event.scan, c.key.scan);
    // A screen cell holds the attribute in its high byte and the character in its low byte, so
    // 0x0720 is a blank in attribute 07h, the untouched screen.
    EXPECT_EQ(bench.screen().cell(0, 0), 0x0720) << "single-key mode never echoes";
}

// Starts at column 5 rather than 0, so that Backspace has a cell to its left to erase without
// leaving the row.
TEST_P(KeyClassification, LineMode) {
    const ClassifyCase& c = GetParam();
    ConsoleBench bench;
    bench.console.screen.set_cursor(3, 5);
    bench.host.type(c.key);
    console::KeyEvent event = bench.console.keys.read_keystroke();
    EXPECT_EQ(event.outcome, c.line_outcome);
    EXPECT_EQ(event.scan, c.key.scan);
    // Enter echoes as a new line and leaves its cell blank, so the row has to be checked as well
    // as the character. Backspace counts as no echo: it touches column 4, not column 5.
    bool echoed = bench.screen().character(3, 5) != ' ' || bench.console.screen.row() != 3;
    EXPECT_EQ(echoed, c.line_echoes);
}

// The case name becomes part of the test name, so names must be unique and hold letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, KeyClassification, testing::ValuesIn(kClassifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Backspace types 7Fh; it erases and reports 08h all the same.
TEST(KeyReader, BackspaceOutsideTheEditorErasesTheCellBefore) {
    for (Keystroke key : {kBackspace, kCtrlBackspace}) {
        ConsoleBench bench;
        bench.console.screen.set_cursor(2, 0);
        bench.console.screen.print_char('a');
        bench.console.screen.print_char('b');
        bench.host.type(key);
        console::KeyEvent event = bench.console.keys.read_keystroke();
        EXPECT_EQ(event.outcome, KeyOutcome::Ignored);
        EXPECT_EQ(event.character, 0x08);
        EXPECT_EQ(bench.text(2, 0, 2), "a ");
        // Two letters put the cursor at column 2; erasing the 'b' steps it back to column 1.
        EXPECT_EQ(bench.screen().cursor(), (CursorPosition{2, 1}));
    }
}

// The line editor, on a row of its own.
struct LineBench : ConsoleBench {
    // Starting at column 0 makes the column on row 4 equal to the index in the line, as long as
    // the line does not wrap.
    LineBench() { console.screen.set_cursor(4, 0); }
    LineResult edit(uint16_t capacity = console::InputLine::kCapacity) {
        return console.keys.edit_line(line, capacity);
    }
    // Kept in the bench so that a test can fill it before the edit and read it afterwards.
    console::InputLine line;
};

TEST(LineEditor, BackspaceRemovesTheLastCharacter) {
    LineBench bench;
    // Traced: "ab", then the erase leaves "a", then 'c' gives "ac" and Enter ends the edit.
    bench.host.type_text("ab\bc\r");
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "ac");
    // The third cell is included to show that nothing is left to the right of the shortened line.
    EXPECT_EQ(bench.text(4, 0, 3), "ac ");
    EXPECT_EQ(bench.console.screen.row(), 5);
    EXPECT_EQ(bench.console.screen.column(), 0);
}

// Typed bytes are text: the screen writer's control bytes (CLS, HOME,
// SHOWCUR, the cursor moves, ATTR) echo as their glyphs and act on nothing.
TEST(LineEditor, EchoesEveryTypedByteAsItsGlyph) {
    using namespace console::markup;
    // Must not contain 08h, 0Dh or 1Bh, which the editor acts on, nor 00h, which would end the C
    // string compared below.
    const std::string typed = "\xFE\xFD\xFC\xED\xEC\xEB\xEA\xFF\x07\x0A";
    LineBench bench;
    // "menu" fills columns 0 to 3, so the echo of the first typed byte lands in column 4. The
    // attribute set after it is the one the echo must use.
    bench.console.screen.print_markup(build({"menu", ATTR(0x0F), SHOWCUR}));
    bench.host.type_text(typed + "\r");
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_EQ(std::string(bench.line.text()), typed);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // The cast to an unsigned byte matters where char is signed: FEh would otherwise widen to
        // a negative number and overwrite the attribute bits.
        EXPECT_EQ(bench.screen().cell(4, 4 + static_cast<int>(i)),
                  0x0F00 | static_cast<uint8_t>(typed[i]))
            << i;
    }
    EXPECT_EQ(bench.text(4, 0, 4), "menu");
    EXPECT_EQ(bench.console.screen.attribute(), 0x0F);
    // Just one row down from the start: only the final Enter made a new line, the typed 0Ah did
    // not.
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{5, 0}));
    EXPECT_EQ(bench.host.bells(), 0);
}

TEST(LineEditor, EscapeAbortsAndLeavesTheTypingOnScreen) {
    LineBench bench;
    bench.host.type_text("xy\x1B");
    EXPECT_EQ(bench.edit(), LineResult::Aborted);
    EXPECT_EQ(bench.text(4, 0, 2), "xy");
}

TEST(LineEditor, EmptyEnterShowsANewLineThenAborts) {
    LineBench bench;
    bench.host.type_text("\r");
    EXPECT_EQ(bench.edit(), LineResult::Aborted);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{5, 0}));
}

// What counts is the length of the line when Enter comes, not whether anything was typed: "a" and
// one erase leave a count of 0.
TEST(LineEditor, EnterAfterErasingEverythingAborts) {
    LineBench bench;
    bench.host.type_text("a\b\r");
    EXPECT_EQ(bench.edit(), LineResult::Aborted);
}

TEST(LineEditor, BackspaceOnAnEmptyLineChangesNothing) {
    LineBench bench;
    bench.console.screen.set_cursor(4, 10);
    // An 'A' just left of where the line starts. Backspace outside the editor would erase it;
    // inside the editor an empty line has to protect it.
    bench.screen().set_cell(4, 9, 0x0741);
    bench.host.type_text("\b\bq\r");
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "q");
    EXPECT_EQ(bench.screen().character(4, 9), 'A');
}

TEST(LineEditor, AltBackspaceLeavesLineAndScreenAlike) {
    LineBench bench;
    bench.host.type_text("ab");
    // Carries the scan code of Backspace but is an extended key with character 0. Line and screen
    // have to agree: neither loses the 'b' nor gains a character.
    bench.host.type(scan::extended(scan::kBackspace));
    bench.host.type_text("\r");
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "ab");
    EXPECT_EQ(bench.text(4, 0, 2), "ab");
}

TEST(LineEditor, CtrlBackspaceErasesLikeBackspace) {
    LineBench bench;
    bench.host.type_text("ab");
    bench.host.type({kCtrlBackspace, scan::ascii('c'), kEnter});
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "ac");
    EXPECT_EQ(bench.text(4, 0, 3), "ac ");
}

TEST(LineEditor, IgnoredKeysAddNothing) {
    LineBench bench;
    // The keypad 5 carries a printable '5' and must still be left out of the line.
    bench.host.type({scan::ascii('a'), kLeft, {'5', scan::kKeypad5}, kTab, kF1, kEnter});
    ASSERT_EQ(bench.edit(), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "a");
}

TEST(LineEditor, PrefilledLineCanBeErasedAndTaken) {
    LineBench bench;
    for (char c : std::string("AB")) {
        // A prefilled line has to be both in the buffer and on the screen, with the cursor behind
        // it, because the editor erases from both in step.
        bench.line.buffer[bench.line.count++] = static_cast<uint8_t>(c);
        bench.console.screen.print_char(static_cast<uint8_t>(c));
    }
    // Two erases take the count from 2 to 0, and 'Z' becomes the first character again.
    bench.host.type_text("\b\bZ\r");
    ASSERT_EQ(bench.console.keys.edit_prefilled_line(bench.line), LineResult::Done);
    EXPECT_STREQ(bench.line.text(), "Z");
    EXPECT_EQ(bench.text(4, 0, 2), "Z ");
}

TEST(LineEditor, KeystrokeBeyondTheCapacityIsRefusedWithABeep) {
    struct Case {
        uint16_t capacity;
    };
    for (Case c : {Case{19}, Case{console::InputLine::kCapacity}}) {
        LineBench bench;
        std::string full(c.capacity, 'k');
        // The line is full when the two z's arrive, so each one beeps. The erase frees one place
        // and '!' takes it: with capacity 19 the result is 18 k's and "!".
        bench.host.type_text(full + "zz\b!\r");
        ASSERT_EQ(bench.edit(c.capacity), LineResult::Done);
        EXPECT_EQ(std::string(bench.line.text()), std::string(c.capacity - 1, 'k') + "!");
        EXPECT_EQ(bench.host.bells(), 2);
        // Nothing of the refused keys reached the screen.
        std::string shown;
        // Looks two cells past the capacity, where refused keys would have landed. The running
        // cell number follows the line over the row end: i = 80 gives cell 400, which is row 5,
        // column 0.
        for (int i = 0; i < c.capacity + 2; ++i) {
            int cell = 4 * 80 + i;
            shown.push_back(static_cast<char>(bench.screen().character(cell / 80, cell % 80)));
        }
        EXPECT_EQ(shown.find('z'), std::string::npos);
    }
}

TEST(AnyKeyPrompt, BlinksAndStandsOnAnInvisibleBlank) {
    ConsoleBench bench;
    bench.console.screen.set_cursor(9, 3);
    bench.host.type(scan::ascii('q'));
    bench.console.keys.any_key_prompt();
    // The frame recorded while the prompt waited for its key; bench.screen() below shows the state
    // after the key was taken.
    const platform::headless::Frame& frame = bench.host.last_frame();
    EXPECT_TRUE(text_is(frame, 9, 3, " PRESS ANY KEY "));
    // Attribute 87h is 07h with the blink bit set. The text is 15 characters long, so from column
    // 3 its closing blank falls on column 17, which has attribute 00h instead.
    EXPECT_TRUE(attribute_is(frame, 9, 3, 16, 0x87));
    EXPECT_TRUE(attribute_is(frame, 9, 17, 17, 0x00));
    EXPECT_EQ(frame.cursor, (CursorPosition{9, 17}));
    EXPECT_TRUE(frame.cursor_visible);
    // The letter is echoed invisibly: only the cursor moved.
    EXPECT_EQ(bench.screen().cell(9, 17), 0x0071);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{9, 18}));
    // The prompt leaves attribute 00h behind, so a caller has to set its own before printing
    // anything meant to be seen.
    EXPECT_EQ(bench.console.screen.attribute(), 0x00);
}

// These are keys the reader classes as Escape or Ignored; the prompt has to end on them too, and
// take them from the queue.
TEST(AnyKeyPrompt, EndsOnAnyKeystroke) {
    for (Keystroke key : {kEsc, kF1, kUp, kBackspace}) {
        ConsoleBench bench;
        bench.host.type(key);
        bench.console.keys.any_key_prompt();
        EXPECT_EQ(bench.host.keys_left(), 0u);
    }
}

TEST(AnyKeyPrompt, BackspaceErasesTheCellBefore) {
    ConsoleBench bench;
    bench.host.type(kBackspace);
    bench.console.keys.any_key_prompt();
    // Started at column 0, the prompt waits on column 14. Backspace therefore blanks the 'Y' in
    // column 13, in the invisible attribute 00h.
    EXPECT_EQ(bench.screen().cell(0, 13), 0x0020);
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{0, 13}));
}

TEST(Beep, SoundsTheBellAndShowsNothing) {
    ConsoleBench bench;
    bench.console.keys.beep();
    EXPECT_EQ(bench.host.bells(), 1);
    EXPECT_EQ(bench.screen().cell(0, 0), 0x0720);
}

}  // namespace
