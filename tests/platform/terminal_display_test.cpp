// SPDX-License-Identifier: GPL-3.0-or-later
// The display's output replayed in a terminal emulator (libvterm) on a
// pseudo-terminal: what a diff after any sequence of frames leaves on the
// terminal is what a full redraw shows, with the glyphs and colours that the
// terminal and the locale allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/terminal/screen_text.h"
#include "platform/terminal/terminfo.h"
#include "tests/platform/terminal_replay.h"

namespace platform::terminal {

namespace replay {
void PrintTo(const ShownCursor& cursor, std::ostream* out) {
    *out << (cursor.visible ? "shown" : "hidden") << " at row " << cursor.row << " column "
         << cursor.column;
}
}  // namespace replay

namespace {

using replay::Encoding;
using replay::Session;
using replay::ShownCell;
using replay::ShownScreen;
using replay::Size;

enum class Cursor { Hides, Parks };  // where the terminal cannot hide it
// Where the terminal shows no SGR 5, the display blinks the cells itself.
enum class Blink { ByTerminal, ByDisplay };
// Line drawing sets beyond a VT100's (arrows, shades) are sent as such, but
// libvterm plays a VT100 and shows their letters.
enum class LineDrawing { Vt100, Wider };

struct Terminal {
    const char* term;
    ColourMode mode;
    Cursor cursor;
    Blink blink;
    LineDrawing line_drawing;
};
// Each colour mode, the 8 colours of TERM=screen among them, terminals that
// cannot hide the cursor, and terminals that do not blink: rxvt-unicode
// ignores SGR 5, xterm-mono's entry has no blink.
constexpr Terminal kTerminals[] = {
    {"xterm-256color", ColourMode::Xterm256, Cursor::Hides, Blink::ByTerminal, LineDrawing::Vt100},
    {"rxvt-unicode", ColourMode::Ansi16, Cursor::Hides, Blink::ByDisplay, LineDrawing::Wider},
    {"xterm", ColourMode::Ansi8, Cursor::Hides, Blink::ByTerminal, LineDrawing::Vt100},
    {"screen", ColourMode::Ansi8, Cursor::Hides, Blink::ByTerminal, LineDrawing::Wider},
    {"xterm-mono", ColourMode::Monochrome, Cursor::Parks, Blink::ByDisplay, LineDrawing::Vt100},
    {"vt100", ColourMode::Monochrome, Cursor::Parks, Blink::ByTerminal, LineDrawing::Vt100},
};

constexpr Encoding kEncodings[] = {Encoding::Utf8, Encoding::Ascii};

const char* name_of(Encoding encoding) {
    return encoding == Encoding::Utf8 ? "UTF-8" : "C";
}

// How one terminal in one locale is expected to show cells.
struct Showing {
    const Terminal& terminal;
    Encoding encoding;
    std::string line_drawing;  // the terminal's acsc: letter and its own character, in pairs
    BlinkPhase phase = BlinkPhase::Shown;
};

// The colour numbers that show VGA colours 0-15.
constexpr std::array<int, 16> kXtermOfVga{16,  19, 34, 37, 124, 127, 130, 248,
                                          240, 63, 83, 87, 203, 207, 227, 231};
// VGA order (blue 1, red 4) against ANSI order (red 1, blue 4).
constexpr std::array<int, 8> kAnsiOfVga{0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

// The VGA colour that a terminal colour number shows in a mode; the
// terminal's default colours are light grey on black. None where the
// number is not one of the mode's.
std::optional<int> vga_of(int colour, ColourMode mode, int default_colour) {
    if (colour == ShownCell::kDefaultColour) return default_colour;
    if (mode == ColourMode::Xterm256) {
        auto found = std::find(kXtermOfVga.begin(), kXtermOfVga.end(), colour);
        if (found == kXtermOfVga.end()) return std::nullopt;
        return static_cast<int>(found - kXtermOfVga.begin());
    }
    const int shades = mode == ColourMode::Ansi16 ? 16 : 8;
    if (mode == ColourMode::Monochrome || colour >= shades) return std::nullopt;
    auto found = std::find(kAnsiOfVga.begin(), kAnsiOfVga.end(), colour & 0x07);
    return static_cast<int>(found - kAnsiOfVga.begin()) + (colour & 0x08);
}

// What libvterm, as a VT100, shows for a character sent in the line drawing
// set (with the slanted forms of less and greater or equal).
char32_t vt100_line_drawing(char character) {
    constexpr std::u32string_view kGlyphs = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│⩽⩾π≠£·";
    if (character < '`' || character > '~') return static_cast<unsigned char>(character);
    return kGlyphs[static_cast<std::size_t>(character - '`')];
}

// The ASCII that ncurses shows for a line drawing letter where the
// terminal has no such character.
char ascii_stand_in(char letter) {
    constexpr std::string_view kLetters = "lmkjtuvwqxn`afg~,+.-h0ospryz{|}";
    constexpr std::string_view kStandIns = "++++++++-|++:'#o<>v^##-_--<>*!f";
    static_assert(kLetters.size() == kStandIns.size());
    return kStandIns[kLetters.find(letter)];
}

// The glyph of a byte: its code page 437 glyph in Unicode; without it, the
// terminal's own line character for the box characters and the nearest
// ASCII for the rest.
char32_t glyph_of(uint8_t byte, const Showing& showing) {
    if (showing.encoding == Encoding::Utf8) return cp437::unicode_for(byte);
    const cp437::Fallback fallback = cp437::fallback_for(byte);
    if (fallback.kind == cp437::FallbackKind::Ascii) {
        return static_cast<unsigned char>(fallback.code);
    }
    const std::string& pairs = showing.line_drawing;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] == fallback.code) return vt100_line_drawing(pairs[i + 1]);
    }
    return static_cast<unsigned char>(ascii_stand_in(fallback.code));
}

// What is wrong with a cell that shows a text screen cell, or nothing.
std::string fault_of(const ShownCell& shown, uint16_t cell, const Showing& showing) {
    const ColourMode mode = showing.terminal.mode;
    const auto byte = static_cast<uint8_t>(cell & 0xFF);
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4 & 0x07;
    const bool blinking = (attribute & 0x80) != 0;
    const bool blink = blinking && showing.terminal.blink == Blink::ByTerminal;
    // The display's own blink hides the character and keeps the colours.
    const bool blinked_away = blinking && showing.terminal.blink == Blink::ByDisplay &&
                              showing.phase == BlinkPhase::Hidden;
    std::string faults;
    auto expect = [&](bool holds, const char* fault) {
        if (!holds) faults += std::string(faults.empty() ? "" : ", ") + fault;
    };
    if (mode == ColourMode::Monochrome) {
        // As a monochrome adapter: black on black shows nothing, black on
        // light grey is reverse, blue on black underlined, bit 3 bright.
        const int base = foreground & 0x07;
        const bool hidden = base == 0 && background == 0;
        expect(shown.foreground == ShownCell::kDefaultColour &&
                   shown.background == ShownCell::kDefaultColour,
               "coloured");
        expect(shown.glyph == (hidden || blinked_away ? U' ' : glyph_of(byte, showing)), "glyph");
        expect(shown.reverse == (base == 0 && background == kLightGrey), "reverse");
        expect(shown.underline == (base == 1 && background == 0), "underline");
        expect(shown.bold == ((foreground & 0x08) != 0 && !hidden), "bright");
        expect(shown.blink == (blink && !hidden), "blink");
        return faults;
    }
    // Bold stands for the bright foregrounds where there are only 8 colours.
    const int brightened = mode == ColourMode::Ansi8 && shown.bold ? 0x08 : 0;
    const std::optional<int> shown_foreground = vga_of(shown.foreground, mode, kLightGrey);
    expect(shown_foreground && (*shown_foreground | brightened) == foreground, "foreground");
    expect(vga_of(shown.background, mode, kBlack) == background, "background");
    expect(mode == ColourMode::Ansi8 || !shown.bold, "bold");
    expect(shown.glyph == (blinked_away ? U' ' : glyph_of(byte, showing)), "glyph");
    expect(shown.blink == blink, "blink");
    expect(!shown.reverse && !shown.underline, "reverse or underline");
    return faults;
}

std::string describe(const ShownCell& shown) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s%s",
                  static_cast<unsigned>(shown.glyph), shown.foreground, shown.background,
                  shown.bold ? " bold" : "", shown.blink ? " blink" : "",
                  shown.reverse ? " reverse" : "", shown.underline ? " underline" : "");
    return text;
}

bool large_enough(Size size) {
    return size.rows >= kFewestRows && size.columns >= TextScreen::kColumns;
}

// Checks a terminal's screen against the frame shown on it: the 80x25 cells
// at the top left (on 24 rows, the rows that first_shown_row gives), blanks
// beside and below them, and the cursor; on a terminal too small, the notice.
void expect_shows(const ShownScreen& shown, const TextScreen& frame, const Showing& showing) {
    const Terminal& terminal = showing.terminal;
    const Size size = shown.size;
    if (!large_enough(size)) {
        const std::string notice[] = {
            "Please make the terminal", "at least 80 x 24.",
            "It is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + " now."};
        for (int row = 0; row < size.rows; ++row) {
            std::string text = row < 3 ? notice[row].substr(0, size.columns) : "";
            text.resize(static_cast<std::size_t>(size.columns), ' ');
            EXPECT_EQ(shown.row_text(row), text) << "notice row " << row;
        }
        if (terminal.cursor == Cursor::Hides) {
            EXPECT_FALSE(shown.cursor.visible) << "notice";
        }
        return;
    }
    const int first_row = first_shown_row(frame, size.rows);
    const int last_row = std::min(TextScreen::kRows, first_row + size.rows) - 1;
    int faults = 0;
    for (int row = 0; row < size.rows; ++row) {
        for (int column = 0; column < size.columns; ++column) {
            const ShownCell& cell = shown.at(row, column);
            const int screen_row = row + first_row;
            std::string fault;
            if (screen_row <= last_row && column < TextScreen::kColumns) {
                fault = fault_of(cell, frame.cell(screen_row, column), showing);
            } else if (cell.glyph != U' ' ||
                       vga_of(cell.background, terminal.mode, kBlack) != kBlack) {
                fault = "not a black blank beside or below the screen";
            }
            // The first few say enough.
            if (!fault.empty() && ++faults <= 5) {
                ADD_FAILURE() << "row " << row << " column " << column << " shows "
                              << describe(cell) << " for cell " << std::hex
                              << frame.cell(std::min(screen_row, TextScreen::kRows - 1),
                                            std::min(column, TextScreen::kColumns - 1))
                              << std::dec << ": " << fault;
            }
        }
    }
    EXPECT_EQ(faults, 0) << "cells shown wrong";

    const CursorPosition cursor = frame.cursor();
    if (frame.cursor_visible() && cursor.row >= first_row) {
        EXPECT_EQ(shown.cursor, (replay::ShownCursor{true, cursor.row - first_row, cursor.column}))
            << "the cursor at row " << cursor.row << " column " << cursor.column;
    } else if (terminal.cursor == Cursor::Hides) {
        EXPECT_FALSE(shown.cursor.visible) << "the cursor is hidden";
    } else {
        EXPECT_EQ(shown.cursor,
                  (replay::ShownCursor{true, last_row - first_row, TextScreen::kColumns - 1}))
            << "the cursor parked in the last cell";
    }
}

uint16_t make_cell(uint8_t byte, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | byte);
}

TextScreen cleared() {
    TextScreen screen;
    screen.clear_window(0, 0, TextScreen::kRows - 1, TextScreen::kColumns - 1, 0x07);
    screen.set_cursor(TextScreen::kRows, 0);
    return screen;
}

// Named glyphs and colours on every terminal in both locales.
TEST(TerminalDisplay, ShowsTheNamedGlyphsAndColours) {
    struct Case {
        const char* label;
        uint8_t byte;
        uint8_t attribute;
        char32_t unicode;    // in a UTF-8 locale
        char32_t without;    // in the C locale on a terminal of VT100 line drawing
        int colours_256[2];  // foreground and background on xterm-256color
        int colours_16[2];   // on a 16-colour terminal
        int colours_8[2];    // on an 8-colour terminal, which adds bold
        bool bold_8;
        bool blank_on_monochrome;
    } const kCases[] = {
        {"00h blank", 0x00, 0x1F, U' ', U' ', {231, 19}, {15, 4}, {7, 4}, true, false},
        {"FFh blank", 0xFF, 0x4E, U' ', U' ', {227, 124}, {11, 1}, {3, 1}, true, false},
        {"18h up arrow", 0x18, 0x70, U'↑', U'^', {16, 248}, {0, 7}, {0, 7}, false, false},
        {"19h down arrow", 0x19, 0x30, U'↓', U'v', {16, 37}, {0, 6}, {0, 6}, false, false},
        {"11h left pointer", 0x11, 0x0A, U'◄', U'<', {83, 16}, {10, 0}, {2, 0}, true, false},
        {"AEh guillemet", 0xAE, 0x02, U'«', U'<', {34, 16}, {2, 0}, {2, 0}, false, false},
        {"B0h shade", 0xB0, 0x07, U'░', U'#', {248, 16}, {7, 0}, {7, 0}, false, false},
        {"C4h line", 0xC4, 0x07, U'─', U'─', {248, 16}, {7, 0}, {7, 0}, false, false},
        {"B3h bar", 0xB3, 0x17, U'│', U'│', {248, 19}, {7, 4}, {7, 4}, false, false},
        {"C9h double corner", 0xC9, 0x1E, U'╔', U'┌', {227, 19}, {11, 4}, {3, 4}, true, false},
        {"BCh double corner", 0xBC, 0x5D, U'╝', U'┘', {207, 127}, {13, 5}, {5, 5}, true, false},
        {"C5h cross", 0xC5, 0x60, U'┼', U'┼', {16, 130}, {0, 3}, {0, 3}, false, false},
        {"blinking", '*', 0xCE, U'*', U'*', {227, 124}, {11, 1}, {3, 1}, true, false},
        {"dark grey", 'A', 0x08, U'A', U'A', {240, 16}, {8, 0}, {0, 0}, true, true},
        {"black on black", 'x', 0x00, U'x', U'x', {16, 16}, {0, 0}, {0, 0}, false, true},
    };
    for (Encoding encoding : kEncodings) {
        for (const Terminal& terminal : kTerminals) {
            SCOPED_TRACE(std::string(terminal.term) + ", " + name_of(encoding));
            TextScreen frame = cleared();
            for (std::size_t i = 0; i < std::size(kCases); ++i) {
                frame.set_cell(2, static_cast<int>(i * 2),
                               make_cell(kCases[i].byte, kCases[i].attribute));
            }
            Session session(terminal.term, encoding, Size{});
            EXPECT_EQ(session.display().colour_mode(), terminal.mode);
            EXPECT_EQ(session.display().unicode(), encoding == Encoding::Utf8);
            const ShownScreen shown = session.show(frame);
            for (std::size_t i = 0; i < std::size(kCases); ++i) {
                const Case& c = kCases[i];
                const ShownCell& cell = shown.at(2, static_cast<int>(i * 2));
                SCOPED_TRACE(std::string(c.label) + " shown as " + describe(cell));
                const bool blank = terminal.mode == ColourMode::Monochrome && c.blank_on_monochrome;
                if (blank) {
                    EXPECT_EQ(cell.glyph, U' ');
                } else if (encoding == Encoding::Utf8) {
                    EXPECT_EQ(cell.glyph, c.unicode);
                } else if (terminal.line_drawing == LineDrawing::Vt100) {
                    EXPECT_EQ(cell.glyph, c.without);
                }
                EXPECT_EQ(cell.blink,
                          (c.attribute & 0x80) != 0 && terminal.blink == Blink::ByTerminal);
                const int* colours = terminal.mode == ColourMode::Xterm256 ? c.colours_256
                                     : terminal.mode == ColourMode::Ansi16 ? c.colours_16
                                     : terminal.mode == ColourMode::Ansi8  ? c.colours_8
                                                                           : nullptr;
                if (colours == nullptr) continue;
                EXPECT_EQ(cell.foreground, colours[0]);
                EXPECT_EQ(cell.background, colours[1]);
                EXPECT_EQ(cell.bold, terminal.mode == ColourMode::Ansi8 && c.bold_8);
            }
        }
    }
}

// A frame made from the last by one random change, as programs change their
// screens: a few cells, a row, colours only, the cursor, a scroll.
class FrameMaker {
  public:
    explicit FrameMaker(uint32_t seed) : m_random(seed) {}

    TextScreen first() {
        TextScreen frame = cleared();
        for (int row = 0; row < TextScreen::kRows; ++row) random_row(frame, row);
        frame.set_cursor(pick(0, TextScreen::kRows), pick(0, TextScreen::kColumns - 1));
        return frame;
    }

    void change(TextScreen& frame) {
        switch (pick(0, 7)) {
            case 0:
                for (int n = pick(1, 30); n > 0; --n) {
                    frame.set_cell(pick(0, TextScreen::kRows - 1),
                                   pick(0, TextScreen::kColumns - 1), random_cell());
                }
                break;
            case 1:
                random_row(frame, pick(0, TextScreen::kRows - 1));
                break;
            case 2: {
                // Colours only, blink among them: a bar moving over a list.
                const int row = pick(0, TextScreen::kRows - 1);
                const auto attribute = static_cast<uint8_t>(pick(0, 255));
                for (int column = pick(0, 40); column < TextScreen::kColumns; ++column) {
                    frame.set_cell(row, column, make_cell(frame.character(row, column), attribute));
                }
                break;
            }
            case 3:
                frame.set_cursor(pick(0, TextScreen::kRows - 1), pick(0, TextScreen::kColumns - 1));
                break;
            case 4:
                frame.set_cursor(TextScreen::kRows, 0);  // hidden below the screen
                break;
            case 5:
                // The bottom row blank or not decides what 24 rows show.
                if (pick(0, 1) == 0) {
                    frame.clear_window(24, 0, 24, 79, 0x07);
                } else {
                    random_row(frame, 24);
                }
                break;
            case 6:
                // The teletype scrolls: every row moves up one.
                frame.set_cursor(24, 0);
                frame.teletype('\n');
                frame.set_cursor(pick(0, TextScreen::kRows), 0);
                break;
            default:
                frame.clear_window(pick(0, 12), pick(0, 39), pick(13, 24), pick(40, 79),
                                   static_cast<uint8_t>(pick(0, 255)));
                break;
        }
    }

    // Mostly the sizes a terminal starts with; now and then too small.
    Size size() {
        constexpr Size kSizes[] = {{25, 80},  {24, 80}, {30, 100}, {26, 81},
                                   {24, 132}, {25, 79}, {23, 80},  {2, 10}};
        return kSizes[pick(0, static_cast<int>(std::size(kSizes)) - 1)];
    }

    bool now_and_then() { return pick(0, 9) == 0; }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    uint16_t random_cell() {
        return make_cell(static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)));
    }

    // Runs of one attribute, as text is written; every byte and attribute.
    void random_row(TextScreen& frame, int row) {
        uint16_t attribute = 0;
        for (int column = 0; column < TextScreen::kColumns; ++column) {
            if (column == 0 || pick(0, 7) == 0) attribute = static_cast<uint16_t>(pick(0, 255));
            frame.set_cell(
                row, column,
                make_cell(static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(attribute)));
        }
    }

    std::mt19937 m_random;
};

struct Shown {
    TextScreen frame;
    BlinkPhase phase;
    ShownScreen screen;
};

BlinkPhase other(BlinkPhase phase) {
    return phase == BlinkPhase::Shown ? BlinkPhase::Hidden : BlinkPhase::Shown;
}

// The cells and the cursor alike; where the cursor is hidden, only that.
void expect_same(const ShownScreen& diffed, const ShownScreen& redrawn, std::size_t step) {
    SCOPED_TRACE("frame " + std::to_string(step) + " drawn whole");
    ASSERT_EQ(diffed.size, redrawn.size);
    int differences = 0;
    for (int row = 0; row < diffed.size.rows; ++row) {
        for (int column = 0; column < diffed.size.columns; ++column) {
            const ShownCell& a = diffed.at(row, column);
            const ShownCell& b = redrawn.at(row, column);
            if (a != b && ++differences <= 5) {
                ADD_FAILURE() << "row " << row << " column " << column << ": diffs show "
                              << describe(a) << ", a full redraw " << describe(b);
            }
        }
    }
    EXPECT_EQ(differences, 0) << "cells that differ";
    EXPECT_EQ(diffed.cursor.visible, redrawn.cursor.visible);
    if (diffed.cursor.visible && redrawn.cursor.visible) {
        EXPECT_EQ(diffed.cursor, redrawn.cursor);
    }
}

// Every frame of a random sequence, drawn as diffs, shows what the
// frame holds; and the same as a fresh display drawing that frame whole.
TEST(TerminalDisplay, DiffsShowWhatAFullRedrawShows) {
    constexpr uint32_t kSeeds[] = {1, 2, 3};
    constexpr int kFrames = 40;
    for (Encoding encoding : kEncodings) {
        for (const Terminal& terminal : kTerminals) {
            for (uint32_t seed : kSeeds) {
                SCOPED_TRACE(std::string(terminal.term) + ", " + name_of(encoding) + ", seed " +
                             std::to_string(seed));
                FrameMaker maker(seed);
                std::vector<Shown> sequence;
                {
                    Session session(terminal.term, encoding, Size{});
                    Showing showing{terminal, encoding, capability_bytes("acsc")};
                    TextScreen frame = maker.first();
                    for (int step = 0; step < kFrames; ++step) {
                        if (step > 0 && maker.now_and_then()) session.resize(maker.size());
                        // Now and then the blink's phase changes instead of the frame.
                        if (step > 0 && maker.now_and_then()) {
                            showing.phase = other(showing.phase);
                        } else if (step > 0) {
                            maker.change(frame);
                        }
                        session.display().set_blink_phase(showing.phase);
                        SCOPED_TRACE("frame " + std::to_string(step));
                        sequence.push_back({frame, showing.phase, session.show(frame)});
                        expect_shows(sequence.back().screen, frame, showing);
                        if (testing::Test::HasFailure()) return;
                    }
                }
                for (std::size_t step = 0; step < sequence.size(); ++step) {
                    const Shown& diffed = sequence[step];
                    Session session(terminal.term, encoding, diffed.screen.size);
                    session.display().set_blink_phase(diffed.phase);
                    const ShownScreen redrawn = session.show(diffed.frame);
                    expect_same(diffed.screen, redrawn, step);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// A screen with blinking rows, as the purge's warning and the any-key
// prompt, the cursor on the invisible blank after the prompt.
TextScreen with_blinking_rows() {
    TextScreen frame = cleared();
    auto write = [&](int row, int column, std::string_view text, uint8_t attribute) {
        for (char c : text) {
            frame.set_cell(row, column++, make_cell(static_cast<uint8_t>(c), attribute));
        }
    };
    write(3, 0, "Purge a file/s", 0x1E);
    write(5, 0, "CAUTION:", 0x8E);
    write(5, 9, "it cannot be undone", 0x0E);
    write(24, 0, " PRESS ANY KEY", 0x87);
    write(24, 14, " ", 0x00);
    frame.set_cursor(24, 14);
    return frame;
}

// Where the terminal does not blink, the phases change the blinking cells
// and nothing else, in a few bytes; where it blinks, a phase writes nothing.
TEST(TerminalDisplay, TheDisplayBlinksOnlyTheBlinkingCellsWhereTheTerminalDoesNot) {
    struct Case {
        const char* label;
        const char* term;
        bool answers_say_no_blink;  // TERM says xterm, the answers another terminal
        Blink blink;
    } const kCases[] = {
        {"rxvt-unicode by TERM", "rxvt-unicode", false, Blink::ByDisplay},
        {"alacritty by TERM", "alacritty", false, Blink::ByDisplay},
        {"xterm-256color, the answers naming a terminal without blink", "xterm-256color", true,
         Blink::ByDisplay},
        {"xterm-256color", "xterm-256color", false, Blink::ByTerminal},
        {"screen", "screen", false, Blink::ByTerminal},
    };
    // A cursor move and the colours, then eight cells, once or twice a row.
    constexpr std::size_t kMostBytesPerPhase = 96;
    const TextScreen frame = with_blinking_rows();
    for (Encoding encoding : kEncodings) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.label) + ", " + name_of(encoding));
            Session session(c.term, encoding, Size{});
            if (c.answers_say_no_blink) {
                TerminalFeatures features = session.display().features();
                features.blinks_text = false;
                session.display().set_features(features);
            }
            const Terminal terminal{c.term, session.display().colour_mode(), Cursor::Hides, c.blink,
                                    LineDrawing::Vt100};
            Showing showing{terminal, encoding, capability_bytes("acsc")};
            EXPECT_EQ(session.display().blinks_cells_of(frame), c.blink == Blink::ByDisplay);
            const ShownScreen first = session.show(frame);
            expect_shows(first, frame, showing);

            for (BlinkPhase phase : {BlinkPhase::Hidden, BlinkPhase::Shown, BlinkPhase::Hidden}) {
                SCOPED_TRACE(phase == BlinkPhase::Hidden ? "hidden" : "shown");
                // Every cell marked (underlined Z) behind the display's back,
                // its pen and cursor kept: a cell that the phase redraws
                // loses the mark.
                std::string marks =
                    "\x1b"
                    "7\x1b[H\x1b[4m";
                marks += std::string(TextScreen::kCells, 'Z');
                session.emulator().take(marks +
                                        "\x1b"
                                        "8");
                session.display().set_blink_phase(phase);
                const ShownScreen shown = session.show(frame);
                showing.phase = phase;
                EXPECT_LE(session.last_output().size(), kMostBytesPerPhase);
                if (c.blink == Blink::ByTerminal) {
                    EXPECT_EQ(session.last_output(), "");
                    continue;
                }
                for (int row = 0; row < TextScreen::kRows; ++row) {
                    for (int column = 0; column < TextScreen::kColumns; ++column) {
                        const ShownCell& cell = shown.at(row, column);
                        SCOPED_TRACE("row " + std::to_string(row) + " column " +
                                     std::to_string(column) + " shows " + describe(cell));
                        // A blinking blank is the same in both phases.
                        const bool blinks = (frame.attribute(row, column) & 0x80) != 0;
                        if (!blinks) {
                            ASSERT_TRUE(cell.glyph == U'Z' && cell.underline) << "redrawn";
                        } else if (frame.character(row, column) != ' ') {
                            ASSERT_EQ(fault_of(cell, frame.cell(row, column), showing), "");
                        }
                    }
                }
                EXPECT_EQ(shown.cursor, (replay::ShownCursor{true, 24, 14}));
            }
        }
    }
}

// The cursor is the PC's blinking underline, in a colour that shows on its
// cell, wherever the terminal takes DECSCUSR and OSC 12; the leave sequence
// gives the terminal's own back.
TEST(TerminalDisplay, TheCursorIsAnUnderlineInAColourThatShowsOnItsCell) {
    using Look = replay::CursorLook;
    struct Case {
        const char* term;
        bool shaped;
        bool coloured;
        Look given_back;  // the terminal's own cursor, as its entry or klento knows it
    } const kCases[] = {
        {"xterm-256color", true, true, {Look::Shape::Block, false, ""}},
        {"xterm", true, true, {Look::Shape::Block, false, ""}},
        {"rxvt-unicode", true, true, {Look::Shape::Block, false, ""}},
        {"alacritty", true, true, {Look::Shape::Block, true, ""}},
        {"xterm-mono", true, false, {Look::Shape::Block, false, ""}},
        {"screen", false, false, {}},
        {"vt100", false, false, {}},
    };
    struct Place {
        uint8_t attribute;
        const char* colour;
    } const kPlaces[] = {
        {0x07, "rgb:aa/aa/aa"},  // light grey on black: its foreground
        {0x1E, "rgb:ff/ff/55"},  // yellow on blue
        {0x00, "rgb:aa/aa/aa"},  // the invisible blank after a prompt
        {0x77, "rgb:00/00/00"},  // light grey on light grey
        {0x8C, "rgb:ff/55/55"},  // blinking light red
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.term);
        Session session(c.term, Encoding::Utf8, Size{});
        TextScreen frame = cleared();
        ShownScreen shown = session.show(frame);
        EXPECT_EQ(shown.cursor_look.shape, c.shaped ? Look::Shape::Underline : Look::Shape::Block);
        EXPECT_TRUE(shown.cursor_look.blinks);
        for (const Place& place : kPlaces) {
            frame.set_cell(10, 40, make_cell(' ', place.attribute));
            frame.set_cursor(10, 40);
            shown = session.show(frame);
            EXPECT_EQ(shown.cursor_look.colour, c.coloured ? place.colour : "")
                << std::hex << int{place.attribute};
        }
        // Hidden, the cursor keeps the colour it had.
        const std::string before = shown.cursor_look.colour;
        frame.set_cursor(TextScreen::kRows, 0);
        EXPECT_EQ(session.show(frame).cursor_look.colour, before);
        EXPECT_EQ(session.last_output().find("\x1b]12"), std::string::npos);

        // libvterm restores the cursor's look with the screen it left, as
        // xterm does not: the bytes that give the look back, alone.
        const TerminalFeatures& features = session.display().features();
        const std::string own = features.own_cursor_shape + features.own_cursor_colour;
        EXPECT_NE(session.display().leave_sequence().find(own), std::string::npos);
        session.emulator().take(own);
        const Look given_back = session.emulator().screen().cursor_look;
        EXPECT_TRUE(given_back == c.given_back)
            << "shape " << static_cast<int>(given_back.shape) << ", blinks " << given_back.blinks
            << ", colour \"" << given_back.colour << "\"";
    }
}

}  // namespace
}  // namespace platform::terminal
