#include <optional>
#include <span>

#include "apps/info_option.h"
#include "dirlist/browser.h"
#include "platform/dos_files.h"
#include "platform/host_text.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "purge/purge_command.h"
#include "shell/commands.h"
#include "shell/program.h"

namespace {

constexpr apps::ProgramInfo kInfo{
    "klento",
    "Usage: klento [NAME]\n"
    "Purges files of the current directory: overwrites every byte of each chosen\n"
    "file in place with the overwrite character (default 0), writes it out to the\n"
    "disk, then deletes the file. NAME, a file name or a DOS wildcard pattern such\n"
    "as *.TMP, is offered at the purge prompt. Needs a terminal of 80x24 or more.\n"
    "\n"
    "Keys at the main menu:\n"
    "  P      purge: type a name or pattern, Enter, then Y to confirm\n"
    "  O      set the overwrite character\n"
    "  V      the important message\n"
    "  S, U   the file browser, sorted and unsorted\n"
    "  X      exit\n"
    "At a prompt: Backspace erases, Enter takes the line, Esc abandons it.\n"
    "\n"
    "Documents: " KLENTO_DOC_DIR " (read them with leskat there).\n",
};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = apps::answer_info_option(argc, argv, kInfo)) {
        return *status;
    }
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
