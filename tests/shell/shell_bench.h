// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/program.h"

// A host that scribbles a marker into the bottom-right cell after every
// frame it records, so a later frame tells whether the screen was redrawn.
class MarkingHost : public platform::headless::HeadlessHost {
  public:
    static constexpr uint16_t kMarker = 0x4E23;
    platform::TextScreen* screen = nullptr;

    void wait_for_key(const platform::TextScreen& s, platform::KeyQueue& keys) override {
        HeadlessHost::wait_for_key(s, keys);
        if (screen != nullptr) screen->set_cell(24, 79, kMarker);
    }
};

// klento's shell on the headless machine, in a directory of the test's choice.
struct ShellBench {
    explicit ShellBench(const std::string& directory, std::string_view tail = "",
                        uint32_t free_paragraphs = platform::Machine::kFreeParagraphs)
        : files(directory), machine(host, files, platform::Adapter::Vga, tail, free_paragraphs) {
        host.screen = &machine.screen();
    }

    // The table of the shell's own commands plus the test's.
    int run(std::vector<shell::Command> extra = {}) {
        std::vector<shell::Command> table = {{'O', shell::set_overwrite_character},
                                             {'V', shell::show_important_message}};
        table.insert(table.end(), extra.begin(), extra.end());
        return shell::run(machine, table);
    }

    MarkingHost host;
    platform::DosFiles files;
    platform::Machine machine;
};
