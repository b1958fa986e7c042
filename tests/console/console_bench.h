// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "console/console.h"
#include "tests/support/headless_machine.h"

// A console on the headless machine; the file services are not used.
struct ConsoleBench : test_support::HeadlessMachine<> {
    explicit ConsoleBench(platform::Adapter adapter = platform::Adapter::Vga)
        : HeadlessMachine(adapter), console(machine) {}

    std::string text(int row, int column, int length) const {
        return frame().text(row, column, length);
    }

    console::Console console;
};
