// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/terminal/bios_clock.h"

namespace platform::terminal {
namespace {

TEST(BiosClock, Counts18Point2065TicksASecondFromMidnight) {
    struct Case {
        int64_t ms;
        uint32_t ticks;
    } const cases[] = {
        {0, 0},
        {54, 0},  // a tick is 54.9 ms
        {55, 1},
        {1000, 18},
        {3'600'000, 65'543},     // 10007h: the low word has wrapped just before
        {43'200'000, 786'520},   // noon, half of 1800B0h
        {86'399'999, 0x1800AF},  // the last tick of the day
        {86'400'000, 0x1800AF},  // a leap second holds it
        {-5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bios_ticks_at(c.ms), c.ticks) << c.ms;
}

}  // namespace
}  // namespace platform::terminal
