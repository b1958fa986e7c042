#pragma once

#include <filesystem>
#include <string>

#include "console/console.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"

// A console on the headless machine; the file services are not used.
struct ConsoleBench {
    explicit ConsoleBench(platform::Adapter adapter = platform::Adapter::Vga)
        : machine(host, files, adapter, ""), console(machine) {}

    platform::TextScreen& screen() { return machine.screen(); }
    std::string text(int row, int column, int length) const {
        return platform::headless::capture(machine.screen()).text(row, column, length);
    }

    platform::headless::HeadlessHost host;
    platform::DosFiles files{std::filesystem::temp_directory_path().string()};
    platform::Machine machine;
    console::Console console;
};
