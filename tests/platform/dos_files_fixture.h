// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/headless/file_faults.h"
#include "tests/support/temp_dir.h"

namespace platform {

// One entry as find first or find next put it into the transfer area.
struct Found {
    std::string name;
    uint8_t attribute = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
};

inline Found found_in(const std::array<uint8_t, dta::kSize>& area) {
    const FoundFile file(area);
    return {std::string(file.name()), file.attribute(), file.time(), file.date(), file.size()};
}

// Everything a search gives, in its order.
inline std::vector<Found> find_all(DosFiles& files, std::string_view pattern, uint8_t mask) {
    std::vector<Found> all;
    std::array<uint8_t, dta::kSize> area{};
    for (DosStatus status = files.find_first(pattern, mask, area); status.ok();
         status = files.find_next(area)) {
        all.push_back(found_in(area));
    }
    return all;
}

inline std::vector<std::string> sorted_names(const std::vector<Found>& all) {
    std::vector<std::string> names;
    for (const Found& found : all) names.push_back(found.name);
    std::ranges::sort(names);
    return names;
}

// A directory of real files and the DOS view of it.
class DosFilesTest : public ::testing::Test {
  protected:
    std::vector<std::string> names(std::string_view pattern = "*.*", uint8_t mask = 0x16) {
        return sorted_names(find_all(m_files, pattern, mask));
    }
    // Purge one file's calls on it: open for writing, overwrite, commit, close, delete.
    DosError purge(std::string_view name) {
        const DosResult<uint16_t> handle = m_files.open(name, open_mode::kReadWriteDenyNone);
        if (!handle.ok()) return handle.error();
        const std::vector<uint8_t> block(4, '0');
        const DosResult<uint16_t> written = m_files.write(handle.value(), block);
        EXPECT_TRUE(written.ok());
        EXPECT_TRUE(m_files.commit(handle.value()).ok());
        EXPECT_TRUE(m_files.close(handle.value()).ok());
        return m_files.remove(name).error;
    }

    test_support::TempDir m_dir;
    platform::headless::FaultyDosFiles m_files{m_dir.path().string()};
};

}  // namespace platform
