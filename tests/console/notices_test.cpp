// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/markup.h"
#include "tests/console/console_bench.h"
#include "tests/support/screen_expect.h"

namespace {

using namespace console::markup;
using platform::CursorPosition;

// Checks the console's small helpers: numbers printed with comma groups or a leading zero, the
// ten-tick pause, and the notice shown when a command is aborted. The number tests compare screen
// text with a table. The pause tests run on a clock that the test sets and that moves on with each
// reading, so no real time passes. The aborted notice ends in that same pause, which its test sees
// from the clock alone.
struct NumberCase {
    uint16_t count;
    const char* number;
    const char* two_digit;
};

// The values sit on both sides of each change in length or grouping, up to 65535, the largest
// 16-bit count.
const NumberCase kNumberCases[] = {
    {0, "0", "00"},
    {5, "5", "05"},
    {7, "7", "07"},
    {9, "9", "09"},
    {10, "10", "10"},
    {99, "99", "99"},
    {100, "100", "100"},
    {999, "999", "999"},
    {1000, "1,000", "1,000"},
    {9999, "9,999", "9,999"},
    {10000, "10,000", "10,000"},
    {10001, "10,001", "10,001"},
    {65535, "65,535", "65,535"},
};

TEST(Numbers, CommaGroupsAndLeadingZero) {
    for (const NumberCase& c : kNumberCases) {
        ConsoleBench bench;
        console::InputLine work;
        bench.console.screen.set_cursor(1, 0);
        console::print_number(bench.console, c.count, work);
        bench.console.screen.set_cursor(2, 0);
        console::print_two_digit_number(bench.console, c.count, work);
        // The expected text is padded with blanks to seven columns, one more than the longest
        // number, "65,535", so a stray character behind the number fails the test.
        EXPECT_EQ(bench.text(1, 0, 7), (std::string(c.number) + "       ").substr(0, 7)) << c.count;
        EXPECT_EQ(bench.text(2, 0, 7), (std::string(c.two_digit) + "       ").substr(0, 7))
            << c.count;
    }
}

TEST(Numbers, PrintedInTheCurrentAttributeWithTheCursorShownAfter) {
    ConsoleBench bench;
    console::InputLine work;
    bench.console.screen.set_cursor(3, 10);
    // Without SHOWCUR this string parks the hardware cursor, so the cursor position checked below
    // must come from print_number.
    bench.console.screen.print_markup(build({ATTR(0x1A)}));
    console::print_number(bench.console, 4321, work);
    EXPECT_TRUE(text_is(bench.frame(), 3, 10, "4,321"));
    EXPECT_TRUE(attribute_is(bench.frame(), 3, 10, 14, 0x1A));
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{3, 15}));
    // The caller's line is used as scratch and is left holding the plain digits, without the comma
    // that was printed.
    EXPECT_STREQ(work.text(), "4321");
}

struct PauseCase {
    const char* name;
    uint32_t start_ticks;
    uint32_t ticks_per_read;  // how far the clock moves between two reads
};

// Start values such as 0x1FFFC let the low 16 bits roll over within the ten ticks, so a comparison
// of those bits alone would go wrong. With 0xFFFB and steps of 4 the elapsed readings are 0, 4, 8
// and 12, and the pause ends at 12.
const PauseCase kPauseCases[] = {
    {"Midday", 600000, 1},
    {"AcrossTheWrapOfTheLow16Bits", 0x1FFFC, 1},
    {"Midnight", 0, 1},
    {"ASlowClockRead", 600000, 3},
    {"ASlowClockReadAcrossTheWrap", 0xFFFB, 4},
    {"TenTicksInOneRead", 600000, 10},
    {"MoreThanTenTicksInOneRead", 600000, 13},
};

class Pause : public testing::TestWithParam<PauseCase> {};

// Ends at the first reading of the clock that is ten ticks or more after the
// one it began with, however far apart the readings are.
TEST_P(Pause, LastsTenTicks) {
    const PauseCase& c = GetParam();
    ConsoleBench bench;
    bench.host.set_clock(c.start_ticks, c.ticks_per_read);
    console::pause(bench.console);
    // The clock moves on after each reading, so the host stands one step past the last value that
    // the pause saw.
    const uint32_t last_reading = bench.host.ticks() - c.ticks_per_read;
    EXPECT_GE(last_reading - c.start_ticks, 10u) << "ended before ten ticks had passed";
    // The reading before the last was still below ten, so the last one is below ten plus one step:
    // steps of 3 give 9, then 12, which is under 13.
    EXPECT_LT(last_reading - c.start_ticks, 10u + c.ticks_per_read)
        << "went on after ten ticks had passed";
}

INSTANTIATE_TEST_SUITE_P(Cases, Pause, testing::ValuesIn(kPauseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AbortedNotice, ClearsInTheCurrentAttributeAndPauses) {
    ConsoleBench bench;
    bench.host.set_clock(100);
    // The text has to be gone afterwards, while its attribute has to fill the whole cleared
    // screen.
    bench.console.screen.print_markup(build({ATTR(0x0F), "prompt"}));
    console::aborted_notice(bench.console);
    const platform::headless::Frame frame = bench.frame();
    EXPECT_TRUE(text_is(frame, 0, 0, "      "));
    // The notice is 21 characters wide, so column 29 centres it on the 80-column row.
    EXPECT_TRUE(text_is(frame, 12, 29, " <<<<< ABORTED >>>>> "));
    for (int row = 0; row < 25; ++row) EXPECT_TRUE(attribute_is(frame, row, 0, 79, 0x0F));
    EXPECT_EQ(bench.screen().cursor(), (CursorPosition{14, 0}));
    // The clock began at 100, so 110 shows that the ten-tick pause took place.
    EXPECT_GE(bench.host.ticks(), 110u);
}

}  // namespace
