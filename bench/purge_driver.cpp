// Purges one file through klento's P command on the headless machine, keyed
// as a user would key it (P, the name, Enter, Y, then X), and reports the
// time the main loop took and the process's peak resident memory.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "purge/purge_command.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY NAME\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::string name = argv[2];

    platform::headless::HeadlessHost host;
    platform::DosFiles files(directory);
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("P" + name + "\rYX");
    const shell::Command table[] = {{'P', purge::purge_command}};

    const auto start = std::chrono::steady_clock::now();
    try {
        shell::run(machine, table);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "the purge stopped: %s\n", failure.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    struct stat status {};
    if (::stat((directory + "/" + name).c_str(), &status) == 0) {
        std::fprintf(stderr, "%s is still there\n", name.c_str());
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.3f max_rss_kib=%ld\n", took.count(), usage.ru_maxrss);
    return 0;
}
