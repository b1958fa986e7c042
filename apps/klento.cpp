#include <span>

#include "dirlist/browser.h"
#include "platform/dos_files.h"
#include "platform/host_text.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "purge/purge_command.h"
#include "shell/commands.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (!platform::terminal::check_terminal("klento")) return 1;
    platform::DosFiles files;
    platform::terminal::TerminalHost host;
    platform::Machine machine(host, files, host.adapter(),
                              platform::host_text::command_tail(std::span(argv + 1, argc - 1)));
    const shell::Command commands[] = {
        {'P', purge::purge_command},          {'O', shell::set_overwrite_character},
        {'S', dirlist::browse_sorted},        {'U', dirlist::browse_unsorted},
        {'V', shell::show_important_message},
    };
    try {
        const int status = shell::run(machine, commands);
        host.give_back(machine.screen());
        return status;
    } catch (const platform::terminal::TerminalLost&) {
        // Nobody is left to answer a prompt; the terminal is given back already.
        return 1;
    }
}
