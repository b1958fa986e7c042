// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform::terminal {

// The BIOS timer counts 1800B0h ticks a day, 18.2065 a second, from 0 at midnight.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// The count at a time of day given in milliseconds since midnight.
uint32_t bios_ticks_at(int64_t milliseconds_since_midnight);

// The count now, by the local time of day.
uint32_t bios_ticks_now();

}  // namespace platform::terminal
