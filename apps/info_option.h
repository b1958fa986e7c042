#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

// --help and --version, answered before the terminal is taken over, so that
// they work in a pipe and leave the terminal as it was.
namespace apps {

struct ProgramInfo {
    const char* name;
    const char* usage;  // the two options' own lines follow it
};

// The exit status when the command line is exactly one of the two options,
// whose answer goes to standard output (1 when it could not be written, as
// into a full disk). Any other command line is the program's own.
inline std::optional<int> answer_info_option(int argc, char** argv, const ProgramInfo& info) {
    if (argc != 2) return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--help") {
        std::fputs(info.usage, stdout);
        std::fputs(
            "\n"
            "  --help     show this help and exit\n"
            "  --version  show the version and exit\n",
            stdout);
    } else if (option == "--version") {
        std::printf("%s %s\n", info.name, KLENTO_VERSION);
    } else {
        return std::nullopt;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace apps
