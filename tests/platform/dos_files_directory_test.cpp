// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dos_files.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Checks how a host path becomes a DOS current directory: the leading slash goes, the others turn
// into backslashes, and a path that is too long loses its front. A table tries the conversion
// alone, then a second test goes through DosFiles on real directories.
TEST(DosCurrentDirectory, IsTheHostPathBelowTheRootWithBackslashesInAtMost63Characters) {
    const std::string k63(63, 'a');
    // 30 + 1 + 32 characters make 63 and stay whole; 31 make 64, so the front gives way to "...\".
    // A last part too long by itself is cut inside: 4 + 59 = 63.
    struct Case {
        std::string host;
        std::string expected;
    } kCases[] = {
        {"/", ""},
        {"/home/ann/tmp", "home\\ann\\tmp"},
        {"/Home/Ann/Mixed Case", "Home\\Ann\\Mixed Case"},
        {"/" + k63, k63},
        {"/" + std::string(30, 'x') + "/" + std::string(32, 'y'),
         std::string(30, 'x') + "\\" + std::string(32, 'y')},
        // One more, and the path keeps its end from a backslash on.
        {"/" + std::string(31, 'x') + "/" + std::string(32, 'y'), "...\\" + std::string(32, 'y')},
        {"/home/ann/" + std::string(50, 'p') + "/docs/old",
         "...\\" + std::string(50, 'p') + "\\docs\\old"},
        {"/home/ann/" + std::string(51, 'p') + "/docs/old", "...\\docs\\old"},
        {"/home/" + std::string(70, 'q'), "...\\" + std::string(59, 'q')},
        {"/home/j\xc3\xbcrgen/\x01x\x7f", "home\\j?rgen\\?x?"},
    };
    for (const Case& c : kCases) {
        const std::string directory = dos_current_directory(c.host);
        EXPECT_EQ(directory, c.expected) << c.host;
        EXPECT_LE(directory.size(), 63u);
    }
}

TEST(DosCurrentDirectory, IsTakenFromTheDirectoryOpened) {
    test_support::TempDir dir;
    // The temporary path may lead through a symbolic link, and the resolved one is expected.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(DosFiles(dir.path().string()).current_directory(), dos_current_directory(real));

    std::filesystem::path deep = dir.path();
    // These parts and their separators make 62 characters, so any temporary path before them
    // forces the cut.
    for (const char* part :
         {"a-rather-long-directory-name", "and-another-one-below-it", "docs", "old"}) {
        deep /= part;
        std::filesystem::create_directory(deep);
    }
    const std::string shown = "C:\\" + DosFiles(deep.string()).current_directory();
    EXPECT_EQ(shown.substr(0, 7), "C:\\...\\");
    EXPECT_EQ(shown.substr(shown.size() - 9), "\\docs\\old");
    // Three characters for "C:\" and at most 63 for the directory.
    EXPECT_LE(shown.size(), 66u);
}

}  // namespace
}  // namespace platform
