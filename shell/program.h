// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "console/console.h"
#include "platform/machine.h"
#include "shell/program_state.h"

namespace shell {

// One run of the program: its machine, console, state and the scratch of
// the pass, handed to every command handler.
struct Program {
    explicit Program(platform::Machine& m) : machine(m), console(m) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    platform::Machine& machine;
    console::Console console;
    ProgramState state;
    PassScratch pass;
};

// The running command's scratch, made afresh at its first use in a pass:
// each command keeps its own type of it, which the shell does not know.
template <class T>
T& command_scratch(Program& program) {
    return program.pass.command.slot<T>();
}

// Abandons the running command; the main loop starts its next pass.
struct AbortToMenu {};
[[noreturn]] inline void abort_to_menu() {
    throw AbortToMenu{};
}

using CommandHandler = std::function<void(Program&)>;
struct Command {
    uint8_t letter;
    CommandHandler handler;
};

// Start-up: adapter, the two 64 KiB buffers, default name, current path,
// DOS version. False when memory is short (the message has been shown).
bool start_up(Program& program);
// Start-up, then the main loop over the command table until X. Returns the
// exit code.
int run(platform::Machine& machine, std::span<const Command> commands);

// Closes the one file the program may hold open.
void close_open_file(Program& program);
// Zeroes the first 65534 bytes of the list buffer.
void zero_list_buffer(Program& program);

}  // namespace shell
