// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/pc/scan_codes.h"
#include "tests/shell/shell_bench.h"
#include "tests/support/golden.h"
#include "tests/support/screen_expect.h"

namespace {

namespace scan = platform::scan;
using platform::CursorPosition;
using platform::headless::Frame;

// Drives the shell's O and V commands with queued keys and checks the characters, colours and
// cursor recorded at each wait for a key. The keys of a test are queued before run() and end with
// x, which leaves from the menu. Frames are then picked by index, so a key more or less in the
// queue shifts the frames after it. The V tests share a fixture that runs the shell and keeps the
// message's frame.
bool is_letter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Frames: one at every wait for a key; the menu is frame 0 and the O prompt frame 1.
TEST(OverwriteCharacter, PromptScreen) {
    ShellBench bench("/");
    bench.host.type_text("o\x1Bx");
    bench.run();
    const Frame& prompt = bench.host.frames().at(1);
    EXPECT_EQ(prompt.text(0, 0, 73),
              "  Set the (Purge) Overwrite Character   Currently \"0\"          Esc Aborts");
    expect_attributes(prompt, {{0, 0, 0x0F},
                               {0, 1, 0x30},
                               {0, 37, 0x30},
                               {0, 38, 0x0B},
                               {0, 50, 0x0F},
                               {0, 51, 0x0F},
                               {0, 53, 0x0E}});
    EXPECT_EQ(prompt.text(2, 0, 56), "Type the overwrite character you want and press Enter > ");
    EXPECT_EQ(prompt.attribute(2, 0), 0x0A);
    // The prompt fills columns 0 to 55, so typing starts right after it at column 56.
    EXPECT_EQ(prompt.cursor, (CursorPosition{2, 56}));
    EXPECT_TRUE(prompt.cursor_visible);
}

TEST(OverwriteCharacter, TakesTheFirstCharacterOrKeepsTheOldOne) {
    struct Case {
        const char* typed;
        uint8_t character;
    };
    // A space counts as a character. Enter on an empty line keeps the starting '0', and so does
    // "q\b", where Backspace empties the line again. Esc drops what was typed, so "zz" leaves '0'
    // too.
    const Case kCases[] = {
        {"ab\r", 'a'}, {" \r", ' '}, {"\r", '0'}, {"zz\x1B", '0'}, {"q\b\r", '0'}, {"#\r", '#'},
    };
    for (const Case& c : kCases) {
        ShellBench bench("/");
        bench.host.type_text("o");
        bench.host.type_text(c.typed);
        bench.host.type_text("x");
        bench.run();
        const Frame& menu = bench.host.last_frame();
        EXPECT_EQ(menu.character(7, 41), c.character) << c.typed;
        EXPECT_EQ(menu.text(7, 11, 29), "<<<<< Overwrites file/s with ");
    }
}

TEST(OverwriteCharacter, LaterPromptsShowTheCurrentCharacter) {
    ShellBench bench("/");
    bench.host.type_text("o7\ro\x1Bx");
    bench.run();
    // The waits are the menu for o, the prompt for 7 and for Enter, the menu for the second o,
    // then the prompt for Esc: frame 4.
    EXPECT_EQ(bench.host.frames().at(4).character(0, 51), '7');
}

// The overwrite character is the user's byte: one that is a markup control
// (LEFT, ATTR, CLS) shows as its glyph on the menu and the O screen.
TEST(OverwriteCharacter, ShowsAsItsGlyphEvenWhenItIsAMarkupByte) {
    for (char character : {'\xEA', '\xFF', '\xFE'}) {
        // The cast comes first because char may be signed: 0xEA would then print as -22, not 234.
        SCOPED_TRACE(int(static_cast<uint8_t>(character)));
        ShellBench bench("/");
        bench.host.type_text(std::string("o") + character + "\ro\x1Bx");
        bench.run();
        // Frames: the menu, the O prompt at each of two keys, the menu, O again.
        const Frame& menu = bench.host.frames().at(3);
        const std::string line = std::string("<<<<< Overwrites file/s with \"") + character +
                                 "\"s then Deletes file/s >>>>>";
        EXPECT_EQ(menu.text(7, 11, static_cast<int>(line.size()) + 1), line + " ");
        expect_attributes(menu, {{7, 40, 0x0F}, {7, 41, 0x0F}, {7, 42, 0x0F}, {7, 43, 0x0D}});
        EXPECT_EQ(menu.text(15, 24, 14), "Purge a file/s");
        const Frame& prompt = bench.host.frames().at(4);
        EXPECT_EQ(prompt.text(0, 50, 16), std::string("\"") + character + "\"          Esc");
        EXPECT_EQ(prompt.attribute(0, 51), 0x0F);
    }
}

// SetUp opens the message with v, so it is frame 1; F1 leaves it and x ends the run. The frame is
// copied for the tests to read.
class ImportantMessage : public testing::Test {
  protected:
    void SetUp() override {
        bench.host.type_text("v");
        bench.host.type(scan::extended(scan::kF1));
        bench.host.type_text("x");
        bench.run();
        message = bench.host.frames().at(1);
    }
    std::string row(int r) const { return message.text(r); }

    ShellBench bench{"/"};
    Frame message;
};

TEST_F(ImportantMessage, NeverBreaksARowInsideARunOfLetters) {
    for (int r = 0; r < 24; ++r) {
        EXPECT_FALSE(is_letter(message.character(r, 79)) && is_letter(message.character(r + 1, 0)))
            << "row " << r << " breaks a word:\n"
            << row(r) << "\n"
            << row(r + 1);
    }
    // Rows are joined with nothing between them, so a word is found wherever it stands on the
    // screen.
    std::string all;
    for (int r = 0; r < 25; ++r) all += row(r);
    EXPECT_NE(all.find("procedure"), std::string::npos);
    EXPECT_NE(all.find("information."), std::string::npos);
}

TEST_F(ImportantMessage, ParagraphsAndColours) {
    EXPECT_EQ(row(0).substr(0, 33), " A certain Dos procedure used by ");
    // Stays -1 if no row matches, and the ASSERT_GT then ends the test before second - 1 is used
    // as a row number.
    int second = -1;
    for (int r = 1; r < 25; ++r) {
        if (row(r).starts_with(" A path to a file/s")) second = r;
    }
    ASSERT_GT(second, 1);
    EXPECT_EQ(row(second - 1), std::string(80, ' '));
    EXPECT_EQ(message.attribute(0, 1), 0x1E);
    EXPECT_EQ(message.attribute(0, 79), 0x10);
    int press = -1;
    for (int r = second; r < 25; ++r) {
        if (row(r).starts_with("     Press any key ")) press = r;
    }
    ASSERT_GT(press, second + 1);
    // The phrase covers columns 5 to 17; its highlight takes in one blank on either side, 4 and
    // 18.
    expect_attributes(message,
                      {{press, 3, 0x1E}, {press, 4, 0x0F}, {press, 18, 0x0F}, {24, 0, 0x10}});
    EXPECT_FALSE(message.cursor_visible);
}

TEST_F(ImportantMessage, MatchesTheGolden) {
    expect_golden(KLENTO_GOLDEN_DIR, "important_message.txt", platform::headless::dump(message));
}

TEST(ImportantMessageKeys, AnyKeyGoesBack) {
    // The letter v is among the keys because it is also a menu command: here it must close the
    // message and not open it again.
    for (platform::Keystroke key : {scan::ascii(0x1B), scan::extended(scan::kUp),
                                    scan::extended(scan::kF9), scan::ascii('v')}) {
        ShellBench bench("/");
        bench.host.type_text("v");
        bench.host.type(key);
        bench.host.type_text("x");
        bench.run();
        EXPECT_EQ(bench.host.frames().size(), 3u);
        EXPECT_EQ(bench.host.frames()[2].text(1, 25, 6), " \xB3   K");
    }
}

}  // namespace
