// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/found_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

// Stores find results in a transfer area and reads them back through FoundFile, which takes its
// values from the area's bytes. The fill value 0xAA around the stored fields shows up a byte
// written outside them.
TEST(FoundFile, ReadsBackWhatWasStoredAndLeavesTheReservedBytesAlone) {
    struct Case {
        uint8_t attribute;
        uint16_t time, date;
        uint32_t size;
        std::string_view name;
    } kCases[] = {
        {0x20, 0x6B2F, 0x5A9E, 0, "A"},
        {0x03, 0xFFFF, 0x0021, 0x12345678, "ABCDEFGH.TXT"},
        {0x10, 0x0000, 0xFFFF, 0xFFFFFFFF, "SUB"},
    };
    // Four bytes more than the record, to catch a write past its end.
    std::array<uint8_t, dta::kSize + 4> area;
    area.fill(0xAA);
    for (const Case& c : kCases) {
        // Stored over the one before: a shorter name must not keep its tail.
        FoundFile::store(area, c.attribute, c.time, c.date, c.size, c.name);
        const FoundFile found(area);
        EXPECT_EQ(found.attribute(), c.attribute);
        EXPECT_EQ(found.time(), c.time);
        EXPECT_EQ(found.date(), c.date);
        EXPECT_EQ(found.size(), c.size);
        EXPECT_EQ(found.name(), c.name);
        EXPECT_TRUE(std::all_of(area.begin(), area.begin() + dta::kAttribute,
                                [](uint8_t b) { return b == 0xAA; }));
        EXPECT_TRUE(std::all_of(area.begin() + dta::kSize, area.end(),
                                [](uint8_t b) { return b == 0xAA; }));
    }
}

TEST(FoundFile, ANameWithoutItsZeroEndsWithTheField) {
    std::array<uint8_t, dta::kSize> area{};
    // The field has 13 bytes, room for 12 characters and a zero. With no zero in it, the name must
    // stop at the field's end.
    std::fill(area.begin() + dta::kName, area.end(), 'X');
    EXPECT_EQ(FoundFile(area).name(), std::string_view("XXXXXXXXXXXXX"));
}

}  // namespace
}  // namespace platform
