// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "console/key_reader.h"
#include "console/screen_writer.h"
#include "platform/machine.h"

namespace console {

// Screen writer and key reader of one run, on one machine.
struct Console {
    explicit Console(platform::Machine& m) : machine(m), screen(m), keys(m, screen) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    platform::Machine& machine;
    ScreenWriter screen;
    KeyReader keys;
};

// Waits 10 ticks of the clock, across the wrap of its low 16 bits.
void pause(Console& console);
// Clears the screen, shows "<<<<< ABORTED >>>>>" and pauses.
void aborted_notice(Console& console);
// Decimal with comma groups; the digits are built in the work line.
void print_number(Console& console, uint16_t count, InputLine& work);
// The same digits and commas as text, for a count beyond 16 bits.
std::string with_commas(uint64_t value);
// With a leading "0" for 0-9.
void print_two_digit_number(Console& console, uint16_t count, InputLine& work);

}  // namespace console
