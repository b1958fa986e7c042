#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_host.h"
#include "viewer/viewer.h"

// leskat takes no arguments: the command line is never read.
int main() {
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
