// SPDX-License-Identifier: GPL-3.0-or-later
// Purges the files of a directory through klento's real main loop and P
// command on the headless machine, keyed as a user would key it (P, the
// pattern, Enter, Y, then X). The pauses run on the machine's virtual clock,
// so only the purge's own work takes time. Fails unless the directory is left
// empty; prints the process's peak resident memory.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "purge/purge_command.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY PATTERN\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::string pattern = argv[2];

    platform::headless::HeadlessHost host;
    platform::DosFiles files(directory);
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("P" + pattern + "\rYX");
    const shell::Command table[] = {{'P', purge::purge_command}};
    try {
        shell::run(machine, table);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "the purge stopped: %s\n", failure.what());
        return 1;
    }

    std::error_code error;
    if (!std::filesystem::is_empty(directory, error) || error) {
        std::fprintf(stderr, "%s still holds files\n", directory.c_str());
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("max_rss_kib=%ld\n", usage.ru_maxrss);
    return 0;
}
