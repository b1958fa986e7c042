// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/command_line.h"

#include <cstdio>
#include <string_view>

namespace apps {

namespace {

// Turns the program's arguments into either a finished answer or a list of operands.
// read_command_line walks them from left to right and hands the first option it meets to
// answer_long or answer_short, which print through answer or refuse and yield the exit status.
// That option ends the walk, so arguments after it are not looked at.
constexpr int kUsageError = 2;

enum class Request { Help, Version };

struct LongOption {
    std::string_view name;
    Request request;
};
constexpr LongOption kLongOptions[] = {{"help", Request::Help}, {"version", Request::Version}};

// 1 when the answer could not be written, as into a full disk.
int flushed_status() {
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int answer(Request request, const ProgramInfo& info) {
    if (request == Request::Help) {
        const std::string_view operands = info.operands;
        std::printf("Usage: %s [OPTION]...%s%s\n%s\n\n", info.name, operands.empty() ? "" : " ",
                    info.operands, info.summary);
        std::fputs(
            "  -h, --help     display this help and exit\n"
            "  -V, --version  output version information and exit\n"
            "\n",
            stdout);
        std::fputs(info.details, stdout);
    } else {
        std::printf("%s %s\n", info.name, KLENTO_VERSION);
        std::fputs(
            "Copyright (C) " KLENTO_COPYRIGHT_YEAR
            " The klento developers.\n"
            "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n",
            stdout);
    }
    return flushed_status();
}

// The format must hold exactly one "%.*s": the length goes in as an int ahead of the pointer,
// because a string_view need not end in a zero byte.
int refuse(const ProgramInfo& info, const char* format, std::string_view what) {
    std::fprintf(stderr, "%s: ", info.name);
    std::fprintf(stderr, format, static_cast<int>(what.size()), what.data());
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", info.name);
    return kUsageError;
}

// "--name" or "--name=value", the name given in full or cut short.
int answer_long(std::string_view argument, const ProgramInfo& info) {
    // Without "=" find gives npos, and npos - 2 still exceeds any length, so substr takes the
    // rest. "--vers=1" has "=" at 6, so 4 characters are taken: "vers".
    const std::string_view given = argument.substr(2, argument.find('=') - 2);
    for (const LongOption& option : kLongOptions) {
        // An empty name, as in "--=x", would otherwise match the first option. The first match
        // wins, which is unambiguous while no two names share a first letter.
        if (given.empty() || option.name.substr(0, given.size()) != given) continue;
        // True whenever "=" was given, even with nothing after it: "--help=" has 7 characters
        // against 4 + 2.
        if (given.size() + 2 < argument.size()) {
            return refuse(info, "option '--%.*s' doesn't allow an argument", option.name);
        }
        return answer(option.request, info);
    }
    return refuse(info, "unrecognized option '%.*s'", argument);
}

// "-hV...": the first letter decides, as each option ends the program.
int answer_short(std::string_view argument, const ProgramInfo& info) {
    switch (argument[1]) {
        case 'h':
            return answer(Request::Help, info);
        case 'V':
            return answer(Request::Version, info);
        default:
            return refuse(info, "invalid option -- '%.*s'", argument.substr(1, 1));
    }
}

}  // namespace

CommandLine read_command_line(int argc, char** argv, const ProgramInfo& info) {
    CommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The size test makes "-" and an empty argument operands, and guarantees the answering
        // functions a second character to read.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argv[i]);
        } else if (argument == "--") {
            options_ended = true;
        } else {
            line.exit_status =
                argument[1] == '-' ? answer_long(argument, info) : answer_short(argument, info);
            return line;
        }
    }
    return line;
}

}  // namespace apps
