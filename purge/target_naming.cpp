// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/target_naming.h"

#include <array>
#include <optional>
#include <string_view>

#include "console/markup.h"
#include "platform/host_text.h"
#include "purge/target_list.h"

namespace purge {
namespace {

constexpr int kLastRow = platform::TextScreen::kRows - 1;
// The last column is left blank: a cell there would move the text cursor on
// to the next row, and at the bottom of the screen scroll it.
constexpr std::size_t kRowText = platform::TextScreen::kColumns - 1;

struct Targets {
    uint16_t count = 0;
    // The Linux name of the first, in code page 437; its 8.3 name when the
    // file layer knows no other.
    std::string first_name;
};

// Walks the targets as the purge will; the list offset and the target name
// are left as they were.
Targets count_targets(shell::Program& program) {
    shell::ProgramState& state = program.state;
    const uint16_t offset = state.scratch.list_offset;
    const std::array<char, shell::ProgramState::kTargetNameCapacity + 1> name = state.target_name;
    Targets targets;
    while (next_target(program)) {
        if (targets.count == 0) {
            const char* short_name = state.target_name.data();
            targets.first_name = program.machine.files().long_name(short_name).value_or(short_name);
        }
        ++targets.count;
    }
    state.scratch.list_offset = offset;
    state.target_name = name;
    return targets;
}

}  // namespace

void show_target_count(shell::Program& program) {
    using console::markup::ATTR;
    using console::markup::build;
    console::ScreenWriter& screen = program.console.screen;
    const int row = screen.row();
    const int column = screen.column();
    if (row == kLastRow) return;
    const uint8_t attribute = screen.attribute();
    const Targets targets = count_targets(program);

    screen.set_cursor(row + 1, 0);
    screen.print_markup(build({ATTR(0x07)}));
    console::print_number(program.console, targets.count, program.state.scratch.input_line);
    if (targets.count != 1) {
        screen.print_markup(build({" files"}));
    } else {
        constexpr std::string_view kOne = " file: ";
        screen.print_markup(build({kOne}));
        const std::string shown =
            platform::host_text::fit_width(targets.first_name, kRowText - 1 - kOne.size());
        // The name is the user's text: glyphs, never markup.
        for (char c : shown) screen.print_glyph(static_cast<uint8_t>(c));
    }
    screen.set_cursor(row, column);
    screen.set_attribute(attribute);
}

std::string short_name_hint(shell::Program& program) {
    using namespace console::markup;
    const std::optional<std::string> short_name =
        program.machine.files().short_name(program.state.scratch.input_line.text());
    if (!short_name) return "";
    std::string hint(NL);
    hint.append(ATTR(0x07)).append("Its 8.3 name is ").append(*short_name);
    return hint;
}

}  // namespace purge
