// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the file browser on a directory through klento's real main loop and
// S command on the headless machine, keyed S, Esc, X, and prints the panel's
// rows of the counts, so that a run on more files than the list holds shows
// what the user is told.
#include <cstdio>
#include <exception>
#include <string>

#include "dirlist/browser.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    platform::headless::HeadlessHost host;
    platform::DosFiles files(argv[1]);
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("S\x1bX");
    const shell::Command table[] = {{'S', dirlist::browse_sorted}};
    try {
        shell::run(machine, table);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "the browser stopped: %s\n", failure.what());
        return 1;
    }
    // The browser's frame: the one before the menu's again.
    const auto& frames = host.frames();
    if (frames.size() < 2) return 1;
    for (int row = 16; row <= 18; ++row) {
        std::string text = frames[frames.size() - 2].text(row, 16);
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s%s", row == 16 ? "" : "; ", text.c_str());
    }
    std::printf("\n");
    return 0;
}
