// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/target_naming.h"

#include <optional>
#include <string_view>
#include <vector>

#include "console/markup.h"
#include "platform/pc/host_text.h"

namespace purge {
namespace {

constexpr int kLastRow = platform::TextScreen::kRows - 1;
// The last column is left blank: a cell there would move the text cursor on
// to the next row, and at the bottom of the screen scroll it.
constexpr std::size_t kRowText = platform::TextScreen::kColumns - 1;
constexpr std::string_view kSeparator = ", ";

struct Targets {
    uint16_t count = 0;
    // The Linux names of the first, in code page 437 (the 8.3 name where the
    // file layer knows no other): no more than could fit on the row.
    std::vector<std::string> names;
};

// Walks the targets as the purge will.
Targets count_targets(shell::Program& program, TargetReader reader) {
    Targets targets;
    std::size_t named_length = 0;
    while (const std::optional<TargetName> name = reader.next()) {
        if (named_length < kRowText) {
            const char* short_name = name->data();
            targets.names.push_back(
                program.machine.files().long_name(short_name).value_or(short_name));
            named_length += targets.names.back().size() + kSeparator.size();
        }
        ++targets.count;
    }
    return targets;
}

// As many whole names as fit in the width with what says how many are left;
// when not even the first does, the first cut to the room there is.
std::string name_list(const Targets& targets, std::size_t width) {
    std::string list;
    std::size_t shown = 0;
    for (const std::string& name : targets.names) {
        const std::size_t separator = shown == 0 ? 0 : kSeparator.size();
        const std::size_t more = more_names_text(targets.count - shown - 1).size();
        if (list.size() + separator + name.size() + more > width) break;
        if (shown != 0) list.append(kSeparator);
        list.append(name);
        ++shown;
    }
    if (shown == 0) {
        const std::size_t more = more_names_text(targets.count - 1u).size();
        list = platform::host_text::fit_width(targets.names.front(), width - more);
        shown = 1;
    }
    return list + more_names_text(targets.count - shown);
}

}  // namespace

std::string more_names_text(std::size_t more) {
    return more == 0 ? std::string() : " and " + console::with_commas(more) + " more";
}

uint16_t show_target_count(shell::Program& program, TargetReader reader) {
    using console::markup::ATTR;
    using console::markup::build;
    console::ScreenWriter& screen = program.console.screen;
    const int row = screen.row();
    const int column = screen.column();
    const Targets targets = count_targets(program, reader);
    if (row == kLastRow || targets.count == 0) return targets.count;
    const uint8_t attribute = screen.attribute();

    screen.set_cursor(row + 1, 0);
    screen.print_markup(build({ATTR(0x07)}));
    console::print_number(program.console, targets.count, program.pass.input_line);
    screen.print_markup(build({targets.count == 1 ? " file: " : " files: "}));
    const std::string shown = name_list(targets, kRowText - screen.column());
    // The names are the user's text: glyphs, never markup.
    for (char c : shown) screen.print_glyph(static_cast<uint8_t>(c));
    screen.set_cursor(row, column);
    screen.set_attribute(attribute);
    return targets.count;
}

std::string short_name_hint(shell::Program& program) {
    const std::optional<std::string> short_name =
        program.machine.files().short_name(program.pass.input_line.text());
    if (!short_name) return "";
    return "Its 8.3 name is " + *short_name;
}

}  // namespace purge
