// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/program.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/markup.h"

namespace shell {

namespace {

using namespace console::markup;

// Runs the program from start to exit. Start-up claims two buffers and fills in the default name
// and path; then the main loop makes one pass for each command, chosen at the menu or repeated
// from the last one. All passes share the program state, while the pass scratch is made anew each
// time. A command that aborts ends only its own pass, and a failed start-up skips the loop but
// still goes through the exit sequence.
constexpr uint16_t kBufferParagraphs = 4096;
constexpr uint8_t kExitLetter = 'X';

void exit_sequence(Program& program) {
    program.console.screen.print_markup(build({ATTR(0x07), CLS, NL, NL, SHOWCUR}));
}

void take_default_name(Program& program) {
    // At the start this area holds the command tail: a length byte, then the text. It has to be
    // read before the first file search, which writes its results over the same bytes.
    std::span<uint8_t> tail = program.machine.default_dta();
    std::string name;
    // Stops at the counted length or at a carriage return, whichever comes first, and drops spaces
    // wherever they stand: " *.TXT" gives "*.TXT".
    for (std::size_t i = 1; i <= tail[0] && tail[i] != 0x0D; ++i) {
        if (tail[i] != ' ') name.push_back(static_cast<char>(tail[i]));
    }
    // A name that does not fit is not offered at all rather than offered cut.
    if (name.size() > ProgramState::kDefaultNameCapacity) name.clear();
    // Copies no terminating zero, so it relies on the array being zero beyond the name.
    std::ranges::copy(name, program.state.default_name.begin());
}

void build_current_path(Program& program) {
    std::array<char, 67>& path = program.state.current_path;
    // Drive numbers count from 0, so 2 gives C.
    path[0] = static_cast<char>('A' + program.machine.files().current_drive());
    path[1] = ':';
    path[2] = '\\';
    std::string directory = program.machine.files().current_directory();
    // The 4 leaves room for the three characters of the drive prefix and the terminating zero: of
    // 67 characters, 63 remain for the directory, and a longer one is cut.
    std::size_t length = std::min(directory.size(), path.size() - 4);
    std::copy_n(directory.begin(), length, path.begin() + 3);
}

void draw_main_menu(Program& program) {
    console::ScreenWriter& screen = program.console.screen;
    // Pairs of a character and its count, ended by a zero. 24 dashes, two corners and two blanks
    // make 28 columns, the width of the title row between the two box rows; a longer title needs a
    // new count in both.
    static constexpr uint8_t kBoxTop[] = {' ', 1, 0xDA, 1, 0xC4, 24, 0xBF, 1, ' ', 1, 0x00};
    static constexpr uint8_t kBoxBottom[] = {' ', 1, 0xC0, 1, 0xC4, 24, 0xD9, 1, ' ', 1, 0x00};
    const std::string vertical = chr(0xB3);

    screen.print_markup(build({ATTR(0x07), CLS}));
    screen.set_cursor(0, 25);
    screen.print_markup(build({ATTR(0x1E)}));
    screen.print_run_length(kBoxTop);
    screen.set_cursor(1, 25);
    screen.print_markup(
        build({ATTR(0x1E), " ", vertical, "   K L E N T O   V1.3   ", vertical, " "}));
    screen.set_cursor(2, 25);
    screen.print_markup(build({ATTR(0x1E)}));
    screen.print_run_length(kBoxBottom);

    screen.set_cursor(7, 11);
    screen.print_markup(build({ATTR(0x0D), "<<<<< Overwrites file/s with ", ATTR(0x0F), "\""}));
    screen.print_glyph(program.state.overwrite_character);
    screen.print_markup(build({"\"", ATTR(0x0D), "s then Deletes file/s >>>>>"}));

    int path_length = static_cast<int>(std::strlen(program.state.current_path.data()));
    // Starts further left the longer the path is: 7 characters give 39 - 29 / 2 = 25. With 66 the
    // result would be -5, so the column is held at 0.
    screen.set_cursor(10, std::max(0, 39 - (path_length + 22) / 2));
    screen.print_markup(build({ATTR(0x0B), "<<<", ATTR(0x03), " Current Path ", ATTR(0x0B)}));
    screen.print_zero_terminated(program.state.current_path.data());
    screen.print_markup(build({" >>>"}));

    screen.set_cursor(13, 24);
    screen.print_markup(build({ATTR(0x0F), "O", ATTR(0x0A), "verwrite character, you specify"}));
    screen.set_cursor(15, 24);
    screen.print_markup(build({ATTR(0x0F), "P", ATTR(0x0A), "urge a file/s"}));
    screen.set_cursor(17, 24);
    screen.print_markup(build({ATTR(0x0F), "S", ATTR(0x0A), "elect (", ATTR(0x0F), "U", ATTR(0x0A),
                               "nsorted) a file/s"}));
    screen.set_cursor(19, 24);
    screen.print_markup(build({ATTR(0x0F), "V", ATTR(0x0C), "iew an important message"}));
    screen.set_cursor(21, 24);
    screen.print_markup(
        build({ATTR(0x0A), "e", ATTR(0x0F), "X", ATTR(0x0A), "it  ", ATTR(0x08), "V1.30002"}));
}

// Compares the letter exactly and takes the first match; null means that no command has it.
const Command* find_command(std::span<const Command> commands, uint8_t letter) {
    for (const Command& command : commands) {
        if (command.letter == letter) return &command;
    }
    return nullptr;
}

// One pass of the main loop; false when the user chose to exit.
bool main_loop_pass(Program& program, std::span<const Command> commands) {
    ProgramState& state = program.state;
    // Closes what the previous command left open, also when it was aborted halfway.
    close_open_file(program);
    program.pass = PassScratch{};
    // The marks live in the records of the list buffer, so the list may be cleared only when none
    // is marked; otherwise it carries over to the next command.
    if (state.marked_count == 0) {
        zero_list_buffer(program);
        state.hidden_count = 0;
        state.total_count = 0;
        state.directory_file_count = 0;
        state.sorted_mode = SortMode::Sorted;
    }

    const Command* command = nullptr;
    if (state.repeat) {
        // Cleared before the command runs, so it repeats once unless the command asks again.
        state.repeat = false;
        command = find_command(commands, state.last_command);
    } else {
        draw_main_menu(program);
        while (command == nullptr) {
            uint8_t letter = program.console.keys.read_single_key().character;
            // Tested before the key is stored, so the exit letter never becomes the last command.
            if (letter == kExitLetter) return false;
            state.last_command = letter;
            command = find_command(commands, letter);
        }
    }
    // Null is possible only after a repeat whose letter has no command; the pass then does nothing
    // and the next one draws the menu.
    if (command != nullptr) {
        try {
            command->handler(program);
        } catch (const AbortToMenu&) {
        }
    }
    return true;
}

}  // namespace

void close_open_file(Program& program) {
    // Makes the call harmless when nothing is open, so each pass can begin with it.
    if (!program.state.file_open) return;
    // Not checked: nothing that follows depends on whether the close worked.
    (void)program.machine.files().close(program.state.file_handle);
    program.state.file_open = false;
}

void zero_list_buffer(Program& program) {
    // A zero first byte is what the target reader takes as the end, so the list then reads as
    // empty.
    std::fill_n(program.state.list_buffer.begin(), ProgramState::kListBufferZeroed, 0);
}

bool start_up(Program& program) {
    console::Console& console = program.console;
    console.screen.detect_adapter();
    // A DOS paragraph is 16 bytes, so 4096 of them make 65,536 bytes for each buffer.
    program.state.transfer_buffer = program.machine.allocate(kBufferParagraphs);
    program.state.list_buffer = program.machine.allocate(kBufferParagraphs);
    // An empty buffer means that its allocation failed; both are needed, so either failure ends
    // the program after a key press.
    if (program.state.transfer_buffer.empty() || program.state.list_buffer.empty()) {
        console.keys.beep();
        console.screen.print_markup(
            build({CLS, NL, NL, ATTR(0x0C), "NOT ENOUGH MEMORY AVAILABLE! ", SHOWCUR}));
        console.keys.any_key_prompt();
        return false;
    }
    take_default_name(program);
    build_current_path(program);
    program.state.dos_major_version = program.machine.dos_major_version();
    return true;
}

int run(platform::Machine& machine, std::span<const Command> commands) {
    Program program(machine);
    if (start_up(program)) {
        while (main_loop_pass(program, commands)) {
        }
    }
    // Reached after the user's exit and after a failed start-up alike, and the return value is 0
    // in both cases.
    exit_sequence(program);
    return 0;
}

}  // namespace shell
