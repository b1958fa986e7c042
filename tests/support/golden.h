// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Compares a text with a reviewed golden file in the test folder's goldens/.
// KLENTO_UPDATE_GOLDENS=1 rewrites the file instead, to be reviewed before it
// is committed.
inline void expect_golden(const std::string& directory, const std::string& name,
                          const std::string& actual) {
    std::string path = directory + "/" + name;
    if (const char* update = std::getenv("KLENTO_UPDATE_GOLDENS"); update && *update == '1') {
        std::ofstream(path) << actual;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing golden " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "golden " << path;
}
