// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

// The command line as GNU programs take it, read before the terminal is
// taken over, so that --help, --version and a mistyped option work in a pipe
// and leave the terminal as it was.
namespace apps {

struct ProgramInfo {
    const char* name;
    const char* operands;  // after "[OPTION]..." in the usage line
    const char* summary;   // one line of what the program does
    const char* details;   // after the options: what the operands are, the keys
};

struct CommandLine {
    // Set when the command line has been answered (--help, --version, a
    // wrong option): the program ends at once with this status.
    std::optional<int> exit_status;
    // The arguments that are not options, in their order.
    std::vector<char*> operands;
};

// Options: -h/--help, -V/--version (long ones by any unambiguous prefix);
// "--" ends them, and "-" alone is an operand. Anything else beginning with
// "-" is refused on standard error with status 2.
CommandLine read_command_line(int argc, char** argv, const ProgramInfo& info);

}  // namespace apps
