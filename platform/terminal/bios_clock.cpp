// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/bios_clock.h"

#include <time.h>

#include <algorithm>

namespace platform::terminal {

namespace {
constexpr int64_t kMillisecondsPerDay = 86'400'000;
}

uint32_t bios_ticks_at(int64_t milliseconds_since_midnight) {
    int64_t ms = std::clamp<int64_t>(milliseconds_since_midnight, 0, kMillisecondsPerDay - 1);
    return static_cast<uint32_t>(ms * kTicksPerDay / kMillisecondsPerDay);
}

uint32_t bios_ticks_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second (tm_sec 60) is held at the last tick of the day by the clamp.
    int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return bios_ticks_at(seconds * 1000 + now.tv_nsec / 1'000'000);
}

}  // namespace platform::terminal
