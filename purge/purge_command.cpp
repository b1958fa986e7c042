// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_command.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/markup.h"
#include "platform/pc/host_text.h"
#include "platform/pc/scan_codes.h"
#include "purge/purge_file.h"
#include "purge/purge_flight.h"
#include "purge/purge_progress.h"
#include "purge/purge_record.h"
#include "purge/reasons.h"
#include "purge/target_list.h"
#include "purge/target_naming.h"

namespace purge {
namespace {

using console::markup::ATTR;
using console::markup::build;
using console::markup::CLS;
using console::markup::LEFT;
using console::markup::NL;
using console::markup::SHOWCUR;

// Where the pattern prompt's input begins.
constexpr int kPromptColumn = 19;
// " PRESS ANY KEY" and the invisible blank after it.
constexpr int kKeyPromptWidth = 15;

// Under Windows 95/98 the overwrite in place does not reach the disk, nor on
// the file systems that the platform refuses, which it names with the reason.
void real_dos_mode_check(shell::Program& program) {
    if (program.state.dos_major_version < 7) return;
    const uint8_t al = program.machine.windows_enhanced_mode_check();
    if (al == 0x00 || al == 0x80) return;
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(
        build({CLS, ATTR(0x0E),
               "Sorry, you must be in real Dos mode in order to \"purge\" a "
               "file/s ",
               NL, NL, SHOWCUR}));
    if (const auto refusal = program.machine.files().overwrite_refusal()) {
        console.screen.save_cursor();
        console.screen.set_cursor(1, 0);
        console.screen.print_markup(build({ATTR(0x07), refusal_line(*refusal)}));
        console.screen.restore_cursor();
        keep_refusal_record(program, refusal_line(*refusal));
    }
    console.keys.any_key_prompt();
    shell::abort_to_menu();
}

void draw_purge_screen(shell::Program& program) {
    console::ScreenWriter& screen = program.console.screen;
    screen.print_markup(build({ATTR(0x0F), CLS, ATTR(0x30), " Purge File/s ", ATTR(0x0B),
                               " (Overwrite with ", ATTR(0x0F), "\"", SHOWCUR}));
    screen.print_glyph(program.state.overwrite_character);
    screen.print_markup(
        build({"\"", ATTR(0x0B), "s and Delete)", ATTR(0x0E), "       ESC Aborts", NL, NL,
               ATTR(0x0C), "IMPORTANT: File/s MUST be in current directory (Do NOT set a path)",
               ATTR(0x0F), SHOWCUR}));
    screen.set_cursor(3, 0);
    screen.print_zero_terminated(program.state.current_path.data());
    screen.print_markup(build({NL, NL, ATTR(0x8E), "CAUTION:", ATTR(0x0E),
                               " Purged file/s can NEVER be restored.", SHOWCUR}));
}

void print_marked_files_note(console::ScreenWriter& screen) {
    screen.print_markup(build(
        {NL, ATTR(0x20), " \"Marked\" filename/s detected in current directory ", NL, ATTR(0x0E),
         "NOTE: If you want to enter a filename, \"Marked\" filename/s will be "
         "cleared.",
         NL, ATTR(0x0A), "Press ", ATTR(0x0F), "Enter", ATTR(0x0A),
         " ONLY to proceed with \"Marked\" filename/s or any other key to", NL,
         "enter a filename (Wild Card option). ", SHOWCUR}));
}

void print_wild_card_help(console::ScreenWriter& screen) {
    screen.print_markup(build({NL,
                               NL,
                               ATTR(0x20),
                               " Wild Cards can be part of the File Name ",
                               ATTR(0x02),
                               " Examples:",
                               NL,
                               ATTR(0x0F),
                               "   \"*.*\"",
                               ATTR(0x0A),
                               " = All files in Current Directory",
                               NL,
                               ATTR(0x0F),
                               " \"*.DOC\"",
                               ATTR(0x0A),
                               " = All .DOC Files",
                               NL,
                               ATTR(0x0F),
                               "  \"A*.*\"",
                               ATTR(0x0A),
                               " = All files starting with the Letter A",
                               SHOWCUR}));
}

// The default name, offered pre-filled when there is one. As many
// characters can be typed as fit on the row, so that a Linux name can be
// typed for its 8.3 name; the echo never wraps.
console::LineResult pattern_prompt(shell::Program& program) {
    console::Console& console = program.console;
    console::InputLine& line = program.pass.input_line;
    const char* default_name = program.state.default_name.data();
    constexpr uint16_t capacity = platform::TextScreen::kColumns - kPromptColumn - 1;

    console.screen.print_markup(
        build({NL, NL, ATTR(0x0B), " Enter File Name > ", ATTR(0x0F), SHOWCUR}));
    const std::size_t length = std::strlen(default_name);
    if (length == 0) return console.keys.edit_line(line, capacity);
    for (std::size_t i = 0; i < length; ++i) {
        line.buffer[i] = static_cast<uint8_t>(default_name[i]);
        console.screen.print_glyph(line.buffer[i]);
    }
    line.count = static_cast<uint16_t>(length);
    return console.keys.edit_prefilled_line(line, capacity);
}

void accept_input(shell::Program& program) {
    shell::ProgramState& state = program.state;
    const char* text = program.pass.input_line.text();
    const std::size_t length = std::strlen(text);
    // Longer than the default name holds, the text is no 8.3 name or
    // pattern: it matches nothing, and the prompt comes back empty.
    if (length > shell::ProgramState::kDefaultNameCapacity) {
        state.default_name[0] = '\0';
        return;
    }
    for (std::size_t i = 0; i <= length; ++i) {
        state.default_name[i] =
            static_cast<char>(console::upper_case(static_cast<uint8_t>(text[i])));
    }
}

// "/" separates directories on this system, and a drive prefix names another
// place: no pattern may reach beyond the current directory.
bool holds_path(std::string_view text) {
    return text.find_first_of("\\/:") != std::string_view::npos;
}

[[noreturn]] void aborted(shell::Program& program) {
    console::aborted_notice(program.console);
    shell::abort_to_menu();
}

void refuse(shell::Program& program, std::string_view markup) {
    program.console.keys.beep();
    program.console.screen.print_markup(markup);
    program.console.keys.any_key_prompt();
}

// The 8.3 name of a typed Linux name goes on the row below, so that the
// prompt keeps its place after the notice.
void not_found(shell::Program& program) {
    console::ScreenWriter& screen = program.console.screen;
    program.console.keys.beep();
    screen.print_markup(build({ATTR(0x0C), " ERROR, file NOT found ", SHOWCUR}));
    if (const std::string hint = short_name_hint(program); !hint.empty()) {
        screen.save_cursor();
        screen.set_cursor(screen.row() + 1, 0);
        screen.print_markup(build({ATTR(0x07), hint}));
        screen.restore_cursor();
    }
    program.console.keys.any_key_prompt();
}

// The files chosen: the Marked records of the directory list, or the target
// list of an accepted pattern.
struct Selection {
    TargetReader targets;
    // Matching files that the target list had no room for.
    uint32_t files_left = 0;
};

Selection select_targets(shell::Program& program) {
    shell::ProgramState& state = program.state;
    console::Console& console = program.console;
    for (;;) {
        console.screen.save_cursor();
        if (state.marked_count != 0) {
            print_marked_files_note(console.screen);
            const console::KeyEvent key = console.keys.read_single_key();
            if (key.outcome == console::KeyOutcome::Escape) aborted(program);
            if (key.scan == platform::scan::kEnter) {
                return {TargetReader(state, TargetReader::Source::MarkedRecords)};
            }
        }
        shell::zero_list_buffer(program);
        state.marked_count = 0;
        console.screen.restore_cursor();
        console.screen.clear_to_end_of_screen(console.screen.row(), console.screen.column());
        print_wild_card_help(console.screen);
        if (pattern_prompt(program) == console::LineResult::Aborted) aborted(program);
        accept_input(program);

        if (holds_path(program.pass.input_line.text())) {
            refuse(program, build({NL, ATTR(0x0C), "Path is NOT allowed ", SHOWCUR}));
        } else {
            const PatternList pattern = expand_pattern(program);
            if (pattern.end != 0) {
                return {TargetReader(state, TargetReader::Source::PatternList), pattern.files_left};
            }
            not_found(program);
        }
        console.screen.restore_cursor();
        console.screen.clear_to_end_of_screen(console.screen.row(), console.screen.column());
    }
}

// A row below the question, in 07h, leaving the cursor where it was.
void print_note_row(console::ScreenWriter& screen, int below, std::string_view text) {
    const int row = screen.row();
    const int column = screen.column();
    const uint8_t attribute = screen.attribute();
    screen.set_cursor(row + below, 0);
    screen.set_attribute(0x07);
    // As glyphs: a file system's name is never markup.
    for (const char c : text) screen.print_glyph(static_cast<uint8_t>(c));
    screen.print_markup(build({ATTR(0x07)}));
    screen.set_cursor(row, column);
    screen.set_attribute(attribute);
}

std::string_view unseen_opens_text(platform::UnseenOpens why) {
    switch (why) {
        case platform::UnseenOpens::LeasesOff:
            return "Not verified: leases are off, so another program's opens go unseen.";
        case platform::UnseenOpens::Storage:
            return "Not verified: on this storage another program's opens go unseen.";
        case platform::UnseenOpens::OthersFiles:
            return "Not verified: for files not yours, another program's opens go unseen.";
    }
    return {};
}

// Two rows below the question, in 07h, clear of the count row above it;
// false where there is nothing to say.
bool unseen_placement_note(shell::Program& program) {
    const std::optional<platform::UnseenPlacement> unseen =
        program.machine.files().unseen_placement();
    if (!unseen) return false;
    constexpr std::string_view kBefore = "The overwrite may not reach where ";
    constexpr std::string_view kAfter = " stores the data.";
    constexpr std::size_t kRowText = platform::TextScreen::kColumns - 1;
    const std::string name = platform::host_text::fit_width(
        platform::host_text::shown_cp437(unseen->where), kRowText - kBefore.size() - kAfter.size());
    std::string text(kBefore);
    text += name;
    text += kAfter;
    print_note_row(program.console.screen, 2, text);
    return true;
}

// Only a key pressed once the question is on the screen answers it: what
// was typed or pasted before it is dropped.
bool confirmed(shell::Program& program) {
    program.console.screen.print_markup(
        build({NL, NL, ATTR(0x0E), " Are you", ATTR(0x8E), " sure?  ", ATTR(0x0F), "Y", ATTR(0x0E),
               "es or Any other Key = No", ATTR(0x00), " ", LEFT, SHOWCUR}));
    const bool placement_noted = unseen_placement_note(program);
    if (const std::optional<platform::UnseenOpens> why = program.machine.files().unseen_opens()) {
        print_note_row(program.console.screen, placement_noted ? 3 : 2, unseen_opens_text(*why));
    }
    program.machine.flush_keyboard();
    const console::KeyEvent key = program.console.keys.read_single_key();
    return key.outcome == console::KeyOutcome::Key && key.character == 'Y';
}

void print_centred(console::ScreenWriter& screen, int row, uint8_t attribute,
                   std::string_view text) {
    screen.set_cursor(row, (platform::TextScreen::kColumns - static_cast<int>(text.size())) / 2);
    screen.print_markup(build({ATTR(attribute), text, SHOWCUR}));
}

// In 07h, like the completion notice above it, without the cursor.
void print_centred_plain(console::ScreenWriter& screen, int row, std::string_view text) {
    screen.set_cursor(row, (platform::TextScreen::kColumns - static_cast<int>(text.size())) / 2);
    screen.print_markup(build({ATTR(0x07), text}));
}

// The target list had no room for every match: the purge has not reached
// them all, and must not seem to have.
void files_left_notice(console::Console& console, uint32_t left) {
    const std::string text = console::with_commas(left) +
                             " more matching file/s were left untouched: P again reaches them.";
    console.keys.beep();
    print_centred(console.screen, 16, 0x0E, text);
    console.screen.set_cursor(17, (platform::TextScreen::kColumns - kKeyPromptWidth) / 2);
    console.keys.fresh_key_prompt();
}

// Every file that was not purged had a notice of its own, answered by a key
// before the purge went on; the completion's screen no longer shows them.
void completion_notice(console::Console& console, const PurgeRecord& record) {
    if (record.purged() != 0) {
        console.screen.set_cursor(12, 21);
        console.screen.print_markup(build({ATTR(0x0F), "{{{{{{{ File/s has been Purged }}}}}}}"}));
        print_centred_plain(console.screen, 13, record.verification_row());
    }
    if (record.purged() == record.targets()) return;
    const std::string text =
        console::with_commas(record.purged()) + " of " + console::with_commas(record.targets()) +
        (record.targets() == 1 ? " file" : " files") + " purged; the notices named the others.";
    print_centred_plain(console.screen, 14, text);
}

// The directory blocks that held the names went through the journal.
platform::JournalClearing clear_journal(shell::Program& program) {
    WaitRow row(program, "Clearing the deleted names from the journal...");
    return program.machine.files().clear_journal([&] { row.waiting(); });
}

void standby_screen(console::Console& console) {
    console.screen.print_markup(build({ATTR(0x0F), CLS}));
    console.screen.set_cursor(12, 30);
    console.screen.print_markup(build({ATTR(0x0F), "STANDBY PLEASE......", SHOWCUR}));
    console::pause(console);
}

}  // namespace

void purge_command(shell::Program& program) {
    console::Console& console = program.console;
    program.machine.files().judge_storage();
    real_dos_mode_check(program);
    draw_purge_screen(program);
    Selection selection = select_targets(program);
    const uint16_t targets = show_target_count(program, selection.targets);
    if (!confirmed(program)) return;
    // The marks would outlive the files they name: the next S or U reads the
    // directory afresh, also when a failure ends the purge early.
    if (selection.targets.source() == TargetReader::Source::MarkedRecords) {
        program.state.marked_count = 0;
    }

    const uint32_t left = selection.files_left;
    PurgeRecord record(program, targets, left);
    standby_screen(console);
    PurgeFlight flight(program, record);
    try {
        const platform::DeleteRun deletes(program.machine.files());
        while (const std::optional<TargetName> name = selection.targets.next()) {
            flight.purge(name->data());
        }
        flight.finish_all();
    } catch (const FileFailure& failure) {
        flight.cut_short(failure.reason);
        if (flight.deleted()) record.note_journal(clear_journal(program));
        throw;
    }
    if (flight.deleted()) record.note_journal(clear_journal(program));
    console.screen.print_markup(build({ATTR(0x07), CLS}));
    if (flight.overwritten()) completion_notice(console, record);
    // The files left out must be read before the screen goes: the wait is theirs.
    if (left != 0) {
        files_left_notice(console, left);
    } else if (flight.overwritten()) {
        console::pause(console);
        console::pause(console);
    }
}

}  // namespace purge
