// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/text_screen.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextScreen, EachSegmentIsExactlyTheScreensCells) {
    struct Case {
        Adapter adapter;
        uint16_t wired;
        uint16_t unconnected;
    } kCases[] = {
        {Adapter::Vga, TextScreen::kColourSegment, TextScreen::kMonoSegment},
        {Adapter::Cga, TextScreen::kColourSegment, TextScreen::kMonoSegment},
        {Adapter::Mda, TextScreen::kMonoSegment, TextScreen::kColourSegment},
    };
    for (const Case& c : kCases) {
        TextScreen screen(c.adapter);
        screen.segment(c.wired).back() = 0x1E41;
        screen.segment(c.unconnected).front() = 0x4F42;
        EXPECT_EQ(screen.cell(24, 79), 0x1E41);
        EXPECT_EQ(screen.cell(0, 0), 0x0720) << "a store to the other segment is not shown";
    }
}

// The unconnected memory lies right after the cells, so a store one cell too
// far would change nothing visible and no sanitizer would see it.
TEST(TextScreenDeathTest, AStorePastTheLastCellStopsTheProgramInTheCheckedBuild) {
#ifdef _GLIBCXX_ASSERTIONS
    TextScreen screen;
    EXPECT_DEATH(screen.segment(TextScreen::kColourSegment)[TextScreen::kCells] = 0x0741,
                 "__idx < size");
#else
    GTEST_SKIP() << "bounds are checked in the sanitize build (_GLIBCXX_ASSERTIONS)";
#endif
}

}  // namespace
}  // namespace platform
