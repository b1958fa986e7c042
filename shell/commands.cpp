// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/commands.h"

#include <array>
#include <string>

#include "console/markup.h"

namespace shell {

namespace {

using namespace console::markup;

// Carries out two menu commands: one reads a new overwrite character from the keyboard, the other
// shows a long message and waits for a key. The message is one string with colour codes inside;
// the wrapper takes these out, gathers the remaining bytes into words and prints a word only once
// it knows that it fits. It counts columns itself instead of asking the screen, so printing must
// begin at the left edge of an 80-column row.
constexpr int kScreenColumns = 80;

// Pieces joined with a double quote between each two.
std::string quoted_join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) {
        // Every second piece ends up in quotes: {"See ", "A.DOC", "."} becomes See "A.DOC". with
        // the quotes in place. An even number of pieces would leave a quote open, and an added
        // piece shifts the quoting of those after it.
        if (!out.empty()) out.push_back('"');
        out += piece;
    }
    return out;
}

std::string important_message() {
    std::string text = ATTR(0x1E);
    text += quoted_join({" A certain Dos procedure used by ", "Klento",
                         " to overwrite a file/s (before deleting) does NOT ", "work", " at the ",
                         "Dos Prompt", " under Windows 95/98 due to a flaw in that mode. Note: It ",
                         "works", " in real Dos mode or at the ", "Dos Prompt",
                         " under Windows 3.1/11. See ", "KLENTO.DOC", " or ", "TOVAL.DOC",
                         " for real Dos mode access information. You can use ", "LESKAT.EXE", "."});
    text += "\r\r";
    text +=
        quoted_join({" A path to a file/s is not allowed. You MUST be in the directory "
                     "(folder) where the file/s is located. See ",
                     "TOVAL.DOC", " for a useful tip on using ", "Klento", " anywhere."});
    text += "\r\r    ";
    text += ATTR(0x0F);
    text += " Press any key ";
    return text;
}

// The quote counts as a letter so that it stays on the same row as the word it encloses. Digits,
// full stops and slashes do not count, so a row may break after them.
bool is_word_character(uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '"';
}

// The important message's word wrapper.
struct WordWrap {
    // print_wrapped_text flushes at size() - 1, so a word holds at most 40 bytes and a longer run
    // of letters is printed in parts.
    std::array<uint8_t, 41> word{};
    uint8_t word_length = 0;
    uint8_t column_count = 0;
};

// Prints the word buffer, on a new row when it does not fit on this one.
void print_word(Program& program, WordWrap& scratch) {
    console::ScreenWriter& screen = program.console.screen;
    // A word that ends exactly in the last column still fits: from column 74, six characters make
    // 80 and stay, seven make 81 and move to a new row.
    if (scratch.column_count + scratch.word_length > kScreenColumns) {
        screen.print_char(code::kNewLine);
        scratch.column_count = 0;
    }
    for (int i = 0; i < scratch.word_length; ++i) screen.print_char(scratch.word[i]);
    scratch.column_count += scratch.word_length;
    scratch.word_length = 0;
    // After a cell in the last column the text cursor has already moved to the next row, so only
    // the count starts again; a new line here would leave a blank row.
    if (scratch.column_count == kScreenColumns) scratch.column_count = 0;
}

// Word-wrapped: a row never breaks inside a run of letters.
void print_wrapped_text(Program& program, std::string_view text) {
    WordWrap scratch;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        // A colour code takes no column and acts at once, so letters still waiting would be
        // printed in the new colour. In the message both codes come where no word is waiting.
        if (byte == code::kAttr && i + 1 < text.size()) {
            program.console.screen.set_attribute(static_cast<uint8_t>(text[++i]));
            continue;
        }
        // Letters still waiting when the row or the text ends are shown, not lost.
        if (byte == code::kNewLine) {
            print_word(program, scratch);
            program.console.screen.print_char(code::kNewLine);
            scratch.column_count = 0;
            continue;
        }
        scratch.word[scratch.word_length++] = byte;
        // The byte that ends a word is printed with it, so a space after the word counts towards
        // its width.
        if (!is_word_character(byte) || scratch.word_length == scratch.word.size() - 1) {
            print_word(program, scratch);
        }
    }
    print_word(program, scratch);
}

}  // namespace

void set_overwrite_character(Program& program) {
    console::Console& console = program.console;
    console.screen.print_markup(
        build({ATTR(0x0F), CLS, " ", ATTR(0x30), " Set the (Purge) Overwrite Character ",
               ATTR(0x0B), "  Currently ", ATTR(0x0F), "\"", SHOWCUR}));
    console.screen.print_glyph(program.state.overwrite_character);
    console.screen.print_markup(
        build({"\"", ATTR(0x0E), "          Esc Aborts", ATTR(0x0A), NL, NL,
               "Type the overwrite character you want and press Enter > ", ATTR(0x0F), SHOWCUR}));
    console::InputLine& line = program.pass.input_line;
    // An abort leaves the command before the assignment, so the old character stays.
    if (console.keys.edit_line(line) == console::LineResult::Aborted) abort_to_menu();
    // Only the first character typed counts: "XYZ" sets X.
    program.state.overwrite_character = line.buffer[0];
}

void show_important_message(Program& program) {
    console::Console& console = program.console;
    console.screen.print_markup(build({ATTR(0x10), CLS, SHOWCUR}));
    print_wrapped_text(program, important_message());
    console.screen.park_cursor();
    console.keys.read_single_key();
}

}  // namespace shell
