// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/extent_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Checks whether a file's data still lies in the same place on the device after a change. The
// first test gives compare_placement pairs of made-up extent lists; the second takes the lists of
// a real file with read_extents, before and after it is overwritten. Offsets and lengths are in
// bytes, written as multiples of this kilobyte.
constexpr uint64_t kK = 1024;

Extent placed(uint64_t logical, uint64_t physical, uint64_t length) {
    return {logical, physical, length, true};
}

// The physical 0 means nothing here; the false flag says that the data has no known place yet.
Extent unplaced(uint64_t logical, uint64_t length) {
    return {logical, 0, length, false};
}

// Each byte that had a place before must have the same one after; how the extents are cut does not
// count. When 0 to 64K at 1000K is split at 16K, the second piece must lie at 1000K + 16K = 1016K.
// In the gap case the bytes from 6K are where they were, but 4K to 6K have lost their mapping, so
// the result is Moved.
TEST(ExtentMap, AStretchWhosePlaceWasKnownMustLieThereStill) {
    struct Case {
        const char* label;
        std::vector<Extent> before, after;
        BlockPlacement expected;
    } const kCases[] = {
        {"the same map",
         {placed(0, 1000 * kK, 64 * kK)},
         {placed(0, 1000 * kK, 64 * kK)},
         BlockPlacement::Kept},
        {"split in two at the same places",
         {placed(0, 1000 * kK, 64 * kK)},
         {placed(0, 1000 * kK, 16 * kK), placed(16 * kK, 1016 * kK, 48 * kK)},
         BlockPlacement::Kept},
        {"two merged into one",
         {placed(0, 8 * kK, 4 * kK), placed(4 * kK, 12 * kK, 4 * kK)},
         {placed(0, 8 * kK, 8 * kK)},
         BlockPlacement::Kept},
        {"grown past the old end",
         {placed(0, 8 * kK, 4 * kK)},
         {placed(0, 8 * kK, 4 * kK), placed(4 * kK, 900 * kK, 40 * kK)},
         BlockPlacement::Kept},
        {"a hole stays a hole",
         {placed(0, 8 * kK, 4 * kK), placed(1024 * kK, 64 * kK, 4 * kK)},
         {placed(0, 8 * kK, 4 * kK), placed(1024 * kK, 64 * kK, 4 * kK)},
         BlockPlacement::Kept},
        {"delayed allocation before: not compared",
         {unplaced(0, 64 * kK)},
         {placed(0, 5000 * kK, 64 * kK)},
         BlockPlacement::Kept},
        {"nothing mapped before", {}, {placed(0, 8 * kK, 4 * kK)}, BlockPlacement::Kept},
        {"written elsewhere",
         {placed(0, 1000 * kK, 64 * kK)},
         {placed(0, 2000 * kK, 64 * kK)},
         BlockPlacement::Moved},
        {"its second half written elsewhere",
         {placed(0, 1000 * kK, 64 * kK)},
         {placed(0, 1000 * kK, 32 * kK), placed(32 * kK, 7000 * kK, 32 * kK)},
         BlockPlacement::Moved},
        {"a later extent written elsewhere",
         {placed(0, 8 * kK, 4 * kK), placed(4 * kK, 100 * kK, 4 * kK)},
         {placed(0, 8 * kK, 4 * kK), placed(4 * kK, 104 * kK, 4 * kK)},
         BlockPlacement::Moved},
        {"no place after",
         {placed(0, 8 * kK, 4 * kK)},
         {unplaced(0, 4 * kK)},
         BlockPlacement::Moved},
        {"no longer mapped",
         {placed(0, 8 * kK, 8 * kK)},
         {placed(0, 8 * kK, 4 * kK)},
         BlockPlacement::Moved},
        {"mapped after a gap",
         {placed(0, 8 * kK, 8 * kK)},
         {placed(0, 8 * kK, 4 * kK), placed(6 * kK, 14 * kK, 2 * kK)},
         BlockPlacement::Moved},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(compare_placement(c.before, c.after), c.expected) << c.label;
    }
}

// What a real file system reports, where it reports anything: the data that
// was committed has its place, and rewriting it in place keeps it there.
TEST(ExtentMap, ACommittedFileRewrittenInPlaceKeepsItsPlace) {
    const test_support::TempDir dir;
    const std::string path = (dir.path() / "data").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string bytes(64 * kK, 'x');
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    // Delayed allocation can leave written data without a place; fsync forces one, so each extent
    // below can be expected to be placed.
    ASSERT_EQ(::fsync(fd), 0);
    const std::optional<std::vector<Extent>> before = read_extents(fd);
    if (!before || before->empty()) {
        ::close(fd);
        GTEST_SKIP() << "the file system here reports no extent map";
    }
    uint64_t mapped = 0;
    for (const Extent& extent : *before) {
        EXPECT_TRUE(extent.placed);
        mapped += extent.length;
    }
    // At least, not equal: file systems map whole blocks, which can reach past the data's end.
    EXPECT_GE(mapped, bytes.size());
    const std::string zeros(bytes.size(), '0');
    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()));
    // Written out before the second look, so that a new place would already show in the map.
    ASSERT_EQ(::fdatasync(fd), 0);
    const std::optional<std::vector<Extent>> after = read_extents(fd);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(compare_placement(*before, *after), BlockPlacement::Kept);
    ::close(fd);
}

}  // namespace
}  // namespace platform
