// SPDX-License-Identifier: GPL-3.0-or-later
// Purges the files of a directory through klento's real main loop and P
// command on the headless machine, keyed as a user would key it (P, the
// pattern, Enter, Y, then X). The pauses run on the machine's virtual clock,
// so only the purge's own work takes time. Fails unless the directory is left
// empty; prints the process's peak resident memory. --no-read-back leaves
// out the read-back from the disk, to measure what it costs; the program
// itself reads back wherever it can.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
    const bool read_back = argc != 4 || std::string(argv[1]) != "--no-read-back";
    if (argc != (read_back ? 3 : 4)) {
        std::fprintf(stderr, "usage: %s [--no-read-back] DIRECTORY PATTERN\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[argc - 2];
    const std::string pattern = argv[argc - 1];

    platform::headless::HeadlessHost host;
    platform::FileSeam as_it_is;
    WithoutReadBack without_read_back;
    platform::DosFiles files(directory, read_back ? as_it_is : without_read_back);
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
    // What the purge said of the disk and the journal.
    std::printf("%s", host.record().c_str());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("max_rss_kib=%ld\n", usage.ru_maxrss);
    return 0;
}
