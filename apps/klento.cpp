#include <string>

#include "dirlist/browser.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "purge/purge_command.h"
#include "shell/commands.h"
#include "shell/program.h"

namespace {

// The command tail DOS would hand over: the arguments joined by blanks.
std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::terminal::check_terminal("klento")) return 1;
    platform::DosFiles files;
    platform::terminal::TerminalHost host;
    platform::Machine machine(host, files, host.adapter(), command_tail(argc, argv));
    const shell::Command commands[] = {
        {'P', purge::purge_command},          {'O', shell::set_overwrite_character},
        {'S', dirlist::browse_sorted},        {'U', dirlist::browse_unsorted},
        {'V', shell::show_important_message},
    };
    try {
        return shell::run(machine, commands);
    } catch (const platform::terminal::TerminalLost&) {
        // Nobody is left to answer a prompt; the terminal is given back already.
        return 1;
    }
}
