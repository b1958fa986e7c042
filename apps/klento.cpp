// SPDX-License-Identifier: GPL-3.0-or-later
#include <span>

#include "apps/command_line.h"
#include "dirlist/browser.h"
#include "platform/dos/dos_files.h"
#include "platform/machine.h"
#include "platform/pc/host_text.h"
#include "platform/terminal/terminal_host.h"
#include "purge/purge_command.h"
#include "shell/commands.h"
#include "shell/program.h"

namespace {

// Starts the purge program on a real terminal. main has the command line answered first, then
// checks the terminal, and only then builds the files, the host and the machine that joins them,
// with the operands passed on as a command tail. shell::run gets the machine and a table pairing
// key letters with handlers, and its status becomes the program's.
constexpr apps::ProgramInfo kInfo{
    "klento",
    "[NAME]",
    "Purge files of the current directory beyond recovery.",
    "Each chosen file is overwritten in place, every byte with the overwrite\n"
    "character (default 0), written out to the disk, then deleted. NAME, a file\n"
    "name or a DOS wildcard pattern such as *.TMP, is offered at the purge prompt;\n"
    "after \"--\" it may begin with \"-\". Needs a terminal of 80x24 or more.\n"
    "\n"
    "Keys at the main menu:\n"
    "  P      purge: type a name or pattern, Enter, then Y to confirm\n"
    "  O      set the overwrite character\n"
    "  V      the important message\n"
    "  S, U   the file browser, sorted and unsorted\n"
    "  X      exit\n"
    "At a prompt: Backspace erases, Enter takes the line, Esc abandons it.\n"
    "\n"
    "The documents are in " KLENTO_DATA_DIR "; leskat shows them.\n",
};

}  // namespace

int main(int argc, char** argv) {
    const apps::CommandLine line = apps::read_command_line(argc, argv, kInfo);
    // Tests whether a status is set, not its value: --help yields 0 when its text was written, and
    // must still end the program here.
    if (line.exit_status) return *line.exit_status;
    if (!platform::terminal::check_terminal("klento")) return 1;
    // Declared before the machine that is built on them, files and host are also destroyed after
    // it.
    platform::DosFiles files;
    platform::terminal::TerminalHost host;
    platform::Machine machine(host, files, host.adapter(),
                              platform::host_text::command_tail(std::span(line.operands)));
    const shell::Command commands[] = {
        {'P', purge::purge_command},          {'O', shell::set_overwrite_character},
        {'S', dirlist::browse_sorted},        {'U', dirlist::browse_unsorted},
        {'V', shell::show_important_message},
    };
    try {
        const int status = shell::run(machine, commands);
        // Stands inside the try, so that a TerminalLost thrown from here would end in status 1 as
        // well.
        host.give_back(machine.screen());
        return status;
    } catch (const platform::terminal::TerminalLost&) {
        // Nobody is left to answer a prompt; the terminal is given back already.
        return 1;
    }
}
