// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string>

#include "apps/command_line.h"
#include "platform/dos/dos_files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "viewer/viewer.h"

namespace {

constexpr apps::ProgramInfo kInfo{
    "leskat",
    "",
    "Show the documents that come with klento.",
    "TOVAL.DOC, KLENTO.DOC, BESTIG.DOC and MURAVO.DOC are shown one after another,\n"
    "each from the current directory when it is there, else from\n" KLENTO_DATA_DIR
    " (KLENTO_DATA_DIR names another folder).\n"
    "Needs a terminal of 80x24 or more.\n"
    "\n"
    "Keys:\n"
    "  Up, Down       scroll a row (keypad 8 and 2 too)\n"
    "  PgUp, PgDn     scroll a page (keypad 9 and 3 too)\n"
    "  Enter          the next document\n"
    "  Esc            end\n",
};

// Where the installed documents are: the folder of the installed prefix,
// unless the environment names another (an unpacked package, say).
std::string installed_documents_folder() {
    const char* chosen = std::getenv("KLENTO_DATA_DIR");
    return chosen != nullptr && *chosen != '\0' ? chosen : KLENTO_DATA_DIR;
}

}  // namespace

// Besides its options, leskat takes no arguments: any other is ignored.
int main(int argc, char** argv) {
    const apps::CommandLine line = apps::read_command_line(argc, argv, kInfo);
    if (line.exit_status) return *line.exit_status;
    if (!platform::terminal::check_terminal("leskat")) return 1;
    platform::DosFiles files;
    platform::DosFiles installed(installed_documents_folder());
    platform::terminal::TerminalHost host;
    // The viewer writes straight into the colour text screen, so that is the
    // screen shown, also on a terminal without colours (in its own styles).
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    try {
        const int status = viewer::run(machine, viewer::kDocumentList, &installed);
        host.give_back(machine.screen());
        return status;
    } catch (const platform::terminal::TerminalLost&) {
        // Nobody is left to read the documents; the terminal is given back already.
        return 1;
    }
}
