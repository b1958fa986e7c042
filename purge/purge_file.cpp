#include "purge/purge_file.h"

#include <algorithm>
#include <string_view>

#include "console/markup.h"
#include "platform/dos_files.h"

namespace purge {
namespace {

using console::markup::ATTR;
using console::markup::build;
using console::markup::CLS;
using console::markup::NL;
using console::markup::SHOWCUR;
using platform::SeekMethod;

void print_quoted_target_name(shell::Program& program) {
    console::ScreenWriter& screen = program.console.screen;
    screen.print_char('"');
    for (const char* c = program.state.target_name.data(); *c != '\0'; ++c) {
        screen.print_char(static_cast<uint8_t>(*c));
    }
    screen.print_char('"');
}

void access_denied_notice(shell::Program& program) {
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(build({CLS, NL, NL, ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program);
    console.screen.print_markup(build({ATTR(0x0C), " File Access Denied (Read Only) ", SHOWCUR}));
    console.keys.any_key_prompt();
    console.screen.print_markup(
        build({CLS, ATTR(0x07), "Proceeding with the next File/s (If)....", SHOWCUR}));
    console::pause(console);
}

[[noreturn]] void read_failure_notice(shell::Program& program) {
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(
        build({NL, NL, ATTR(0x0C), "Error Reading file, ", ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program);
    console.keys.any_key_prompt();
    shell::abort_to_menu();
}

[[noreturn]] void overwrite_failure_notice(shell::Program& program) {
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(
        build({ATTR(0x0C), NL, NL, "Can't overwrite file ", ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program);
    console.screen.print_markup(
        build({NL, ATTR(0x0E), "Not Read Only.  May be bad file? (aborting) ", SHOWCUR}));
    console.keys.any_key_prompt();
    shell::abort_to_menu();
}

}  // namespace

void purge_one_file(shell::Program& program) {
    shell::ProgramState& state = program.state;
    platform::DosFiles& files = program.machine.files();
    const std::string_view name(state.target_name.data());

    state.scratch.end_of_file = false;
    const platform::DosResult<uint16_t> opened =
        files.open(name, platform::open_mode::kReadWriteDenyNone);
    if (!opened.ok()) {
        access_denied_notice(program);
        return;
    }
    const uint16_t handle = *opened.value;
    state.file_handle = handle;
    state.file_open = true;

    const std::span<uint8_t> block = state.transfer_buffer.first(kBlockBytes);
    while (!state.scratch.end_of_file) {
        const platform::DosResult<uint32_t> position =
            files.seek(handle, SeekMethod::FromCurrent, 0);
        const platform::DosResult<uint16_t> got = files.read(handle, block);
        if (!got.ok()) read_failure_notice(program);
        const uint16_t length = *got.value;
        if (length < kBlockBytes) state.scratch.end_of_file = true;
        std::fill_n(block.begin(), length, state.overwrite_character);
        // A block that cannot be put back where it was read is not overwritten.
        if (!position.ok() ||
            !files.seek(handle, SeekMethod::FromStart, static_cast<int32_t>(*position.value))
                 .ok()) {
            overwrite_failure_notice(program);
        }
        const platform::DosResult<uint16_t> written = files.write(handle, block.first(length));
        if (!written.ok() || *written.value != length) overwrite_failure_notice(program);
        state.scratch.purged = true;
    }
    // Closing does not write the file out: without the commit the overwrite
    // could be dropped from the cache with the deleted file.
    if (!files.commit(handle).ok()) overwrite_failure_notice(program);
    shell::close_open_file(program);
    // Not checked: the data is overwritten already, whatever the delete does.
    (void)files.remove(name);
}

}  // namespace purge
