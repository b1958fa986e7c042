// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/delete_rights.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// /proc/swaps names each swap file by its path, blanks and backslashes
// escaped; only a line of type "file" that leads to the very file counts.
TEST(ActiveSwapFile, IsTheFileThatALineOfTypeFileNames) {
    test_support::TempDir dir;
    dir.write_file("swap file", "");
    dir.write_file("other", "");
    const std::optional<platform::FileStat> swap =
        platform::stat_at(AT_FDCWD, (dir / "swap file").c_str());
    const std::optional<platform::FileStat> other =
        platform::stat_at(AT_FDCWD, (dir / "other").c_str());
    // Both are dereferenced for every case below.
    ASSERT_TRUE(swap && other);
    std::string escaped = (dir / "swap file").string();
    // The blank is written as a backslash and its octal code, 040, as the kernel does it.
    escaped.replace(escaped.find(' '), 1, "\\040");
    const std::string heading = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // The table's text is passed in, so no swap file needs to be active. In the last case the path
    // ends at the blank and leads to "swap", which the directory doesn't hold.
    struct Case {
        const char* label;
        std::string swaps;
        bool swap_is_active;
    } const kCases[] = {
        {"named with its blank escaped", heading + escaped + "\tfile\t\t1020\t0\t-2\n", true},
        {"none", heading, false},
        {"a partition of that name", heading + escaped + "\tpartition\t1020\t0\t-2\n", false},
        {"its name unescaped, cut at the blank",
         heading + (dir / "swap file").string() + "\tfile\t\t1020\t0\t-2\n", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::active_swap_file(*swap, c.swaps), c.swap_is_active);
        // No line names this file, so a match here would mean that a neighbour in the same
        // directory is taken for the swap file.
        EXPECT_FALSE(platform::active_swap_file(*other, c.swaps));
    }
}

}  // namespace
