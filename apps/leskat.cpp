#include <optional>

#include "apps/info_option.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "viewer/viewer.h"

namespace {

constexpr apps::ProgramInfo kInfo{
    "leskat",
    "Usage: leskat\n"
    "Shows the four documents that come with klento, TOVAL.DOC, KLENTO.DOC,\n"
    "BESTIG.DOC and MURAVO.DOC, one after another, from the current directory.\n"
    "Needs a terminal of 80x24 or more.\n"
    "\n"
    "Documents: " KLENTO_DOC_DIR
    " (run leskat there).\n"
    "\n"
    "Keys:\n"
    "  Up, Down       scroll a row (keypad 8 and 2 too)\n"
    "  PgUp, PgDn     scroll a page (keypad 9 and 3 too)\n"
    "  Enter          the next document\n"
    "  Esc            end\n",
};

}  // namespace

// Besides the two options, leskat takes no arguments: any other command line
// is ignored.
int main(int argc, char** argv) {
    if (const std::optional<int> status = apps::answer_info_option(argc, argv, kInfo)) {
        return *status;
    }
    if (!platform::terminal::check_terminal("leskat")) return 1;
    platform::DosFiles files;
    platform::terminal::TerminalHost host;
    // The viewer writes straight into the colour text screen, so that is the
    // screen shown, also on a terminal without colours (in its own styles).
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    try {
        const int status = viewer::run(machine);
        host.give_back(machine.screen());
        return status;
    } catch (const platform::terminal::TerminalLost&) {
        // Nobody is left to read the documents; the terminal is given back already.
        return 1;
    }
}
