// SPDX-License-Identifier: GPL-3.0-or-later
// Purges the files of a directory through klento's real main loop and P
// command on the headless machine, keyed as a user would key it (P, the
// pattern, Enter, Y, then X), again while the target list could not hold
// every file. The pauses run on the machine's virtual clock, so only the
// purge's own work takes time. Fails unless the directory is left empty;
// prints the process's peak resident memory. --no-read-back leaves
// out the read-back from the disk, to measure what it costs; the program
// itself reads back wherever it can.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "purge/purge_command.h"
#include "shell/program.h"

namespace {

// The host as it is, but that the read-back never has its device.
class WithoutReadBack : public platform::FileSeam {
  public:
    int before_device_open(const std::string&) override { return EACCES; }
};

std::ptrdiff_t entries(const std::string& directory) {
    return std::distance(std::filesystem::directory_iterator(directory),
                         std::filesystem::directory_iterator());
}

}  // namespace

int main(int argc, char** argv) {
    const bool read_back = argc != 4 || std::string(argv[1]) != "--no-read-back";
    if (argc != (read_back ? 3 : 4)) {
        std::fprintf(stderr, "usage: %s [--no-read-back] DIRECTORY PATTERN\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[argc - 2];
    const std::string pattern = argv[argc - 1];

    platform::FileSeam as_it_is;
    WithoutReadBack without_read_back;
    platform::DosFiles files(directory, read_back ? as_it_is : without_read_back);
    const shell::Command table[] = {{'P', purge::purge_command}};
    // A P for each target list's worth of files; the blank answers the notice
    // of the files left, or is ignored at the menu after the last.
    for (std::ptrdiff_t left = entries(directory); left != 0;) {
        platform::headless::HeadlessHost host;
        platform::Machine machine(host, files, platform::Adapter::Vga, "");
        host.type_text("P" + pattern + "\rY X");
        try {
            shell::run(machine, table);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "the purge stopped: %s\n", failure.what());
            return 1;
        }
        // What the purge said of the disk and the journal.
        std::printf("%s", host.record().c_str());
        const std::ptrdiff_t now_left = entries(directory);
        if (now_left == left) {
            std::fprintf(stderr, "%s still holds files\n", directory.c_str());
            return 1;
        }
        left = now_left;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("max_rss_kib=%ld\n", usage.ru_maxrss);
    return 0;
}
