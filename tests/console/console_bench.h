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
        std::string out;
        for (int c = column; c < column + length; ++c) {
            out.push_back(static_cast<char>(machine.screen().character(row, c)));
        }
        return out;
    }

    platform::headless::HeadlessHost host;
    platform::DosFiles files{std::filesystem::temp_directory_path().string()};
    platform::Machine machine;
    console::Console console;
};
