// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/target_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dirlist/directory_list.h"
#include "platform/dos/found_file.h"
#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

class TargetListTest : public PurgeFixture {
  protected:
    void set_default_name(const char* pattern) {
        std::strcpy(program->state.default_name.data(), pattern);
    }
    purge::TargetReader pattern_reader() const {
        return purge::TargetReader(program->state, purge::TargetReader::Source::PatternList);
    }
    std::set<std::string> walk(purge::TargetReader& reader) {
        std::set<std::string> names;
        while (const std::optional<purge::TargetName> name = reader.next()) {
            names.insert(name->data());
        }
        return names;
    }
};

TEST_F(TargetListTest, EntriesFollowEachOtherAndEndWithTheEmptyEntry) {
    dir.write_file("A.TMP", "");
    dir.write_file("LONGNAME.TMP", "");
    dir.write_file("NOEXT", "");
    start();
    set_default_name("*.*");
    const uint16_t end = purge::expand_pattern(*program).end;

    EXPECT_EQ(end, std::strlen("A.TMP") + std::strlen("LONGNAME.TMP") + std::strlen("NOEXT") + 3);
    EXPECT_EQ(program->state.list_buffer[end], 0);
    EXPECT_EQ(program->state.list_buffer[end + 1], 0);
    purge::TargetReader reader = pattern_reader();
    EXPECT_EQ(walk(reader), (std::set<std::string>{"A.TMP", "LONGNAME.TMP", "NOEXT"}));
    EXPECT_EQ(reader.position(), end) << "stays on the end";
    EXPECT_FALSE(reader.next());
}

TEST_F(TargetListTest, NothingMatchedLeavesTheListEmpty) {
    dir.write_file("A.TMP", "");
    start();
    set_default_name("*.DOC");
    EXPECT_EQ(purge::expand_pattern(*program).end, 0);
    EXPECT_EQ(program->state.list_buffer[0], 0);
    EXPECT_FALSE(pattern_reader().next());
}

TEST_F(TargetListTest, ListStopsBeforeTheBufferWouldOverflow) {
    // Names of 12 characters: 13 bytes an entry, so 5040 fit with the empty entry.
    constexpr int kFiles = 5100;
    constexpr int kFit = (65534 - 2) / 13;
    char name[16];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "F%07d.DAT", i);
        dir.write_file(name, "");
    }
    start();
    program->state.list_buffer[65534] = 0xEE;
    program->state.list_buffer[65535] = 0xEE;
    set_default_name("*.DAT");
    const uint16_t end = purge::expand_pattern(*program).end;

    EXPECT_EQ(end, kFit * 13);
    EXPECT_EQ(program->state.list_buffer[end], 0);
    EXPECT_EQ(program->state.list_buffer[end + 1], 0);
    EXPECT_EQ(program->state.list_buffer[65534], 0xEE);
    EXPECT_EQ(program->state.list_buffer[65535], 0xEE);
    purge::TargetReader reader = pattern_reader();
    const std::set<std::string> listed = walk(reader);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(kFit));
    for (const std::string& listed_name : listed) {
        ASSERT_EQ(listed_name.size(), 12u);
        ASSERT_EQ(listed_name.substr(8), ".DAT");
    }
}

// The names that a search for a pattern gives, in the order it gives them.
std::vector<std::string> search_order(shell::Program& program, const char* pattern) {
    platform::DosFiles& files = program.machine.files();
    const std::span<uint8_t> dta = program.machine.default_dta();
    std::vector<std::string> names;
    if (!files.find_first(pattern, 0, dta).ok()) return names;
    do {
        names.emplace_back(platform::FoundFile(dta).name());
    } while (files.find_next(dta).ok());
    return names;
}

// Once a name does not fit, the list ends there: a short name that the
// search gives after it is counted with the rest, not stored in the room
// left. The directory's order is its own, so the test learns it and keeps
// one short name, the last in it, behind more long names than fit.
TEST_F(TargetListTest, AShortNameAfterOneThatDidNotFitIsLeftOutToo) {
    constexpr int kLongNames = 5400;
    constexpr int kShortNames = 300;
    constexpr std::size_t kFit = (65534 - 2) / 13;  // 12 characters and a zero each
    char name[16];
    for (int i = 0; i < kLongNames; ++i) {
        std::snprintf(name, sizeof name, "F%07d.DAT", i);
        dir.write_file(name, "");
    }
    for (int i = 0; i < kShortNames; ++i) {
        std::snprintf(name, sizeof name, "S%d", i);
        dir.write_file(name, "");
    }
    start();
    std::vector<std::string> order = search_order(*program, "*.*");
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kLongNames + kShortNames));
    const auto is_short = [](const std::string& listed) { return listed.size() < 12; };
    const auto last_short = std::find_if(order.rbegin(), order.rend(), is_short).base() - 1;
    const std::string kept = *last_short;
    for (const std::string& listed : order) {
        if (is_short(listed) && listed != kept) std::filesystem::remove(dir / listed);
    }
    order.erase(std::remove_if(
                    order.begin(), order.end(),
                    [&](const std::string& listed) { return is_short(listed) && listed != kept; }),
                order.end());
    ASSERT_GT(std::find(order.begin(), order.end(), kept) - order.begin(),
              static_cast<std::ptrdiff_t>(kFit))
        << "the short name comes after the first long name that does not fit";
    ASSERT_EQ(search_order(*program, "*.*"), order) << "removing names keeps the order";

    set_default_name("*.*");
    const purge::PatternList pattern = purge::expand_pattern(*program);
    EXPECT_EQ(pattern.end, kFit * 13);
    EXPECT_EQ(pattern.files_left, order.size() - kFit);
    std::vector<std::string> listed;
    purge::TargetReader reader = pattern_reader();
    while (const std::optional<purge::TargetName> name = reader.next()) {
        listed.push_back(name->data());
    }
    EXPECT_EQ(listed, std::vector<std::string>(order.begin(), order.begin() + kFit));
}

// Marked mode walks the directory list to its end marker: a full list of
// 4368 records, marked at its first, somewhere in it and at its last one.
TEST_F(TargetListTest, MarkedModeWalksAFullListToItsLastRecord) {
    start();
    const std::set<int> kMarked = {0, 2000, static_cast<int>(dirlist::kMaxRecords) - 1};
    char field[16];
    for (int i = 0; i < static_cast<int>(dirlist::kMaxRecords); ++i) {
        std::snprintf(field, sizeof field, "F%04d    DAT", i);
        const dirlist::DirRecord record =
            dirlist::record_at(program->state.list_buffer, i * dirlist::dir_record::kBytes);
        std::memcpy(record.data(), field, dirlist::dir_record::kNameField);
        record[dirlist::dir_record::kLineEnd] = 0x0D;
        record[dirlist::dir_record::kFlags] = kMarked.count(i) != 0 ? 0x8A : 0x0A;
    }
    // The record under the mark bar is named without the bar flag.
    program->state.list_buffer[2000 * dirlist::dir_record::kBytes] |= dirlist::dir_record::kBarFlag;
    purge::TargetReader reader(program->state, purge::TargetReader::Source::MarkedRecords);

    std::vector<std::string> names;
    while (const std::optional<purge::TargetName> name = reader.next()) {
        names.push_back(name->data());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"F0000.DAT", "F2000.DAT", "F4367.DAT"}));
    EXPECT_EQ(reader.position(), dirlist::kMaxRecords * dirlist::dir_record::kBytes);
    EXPECT_FALSE(reader.next());
}

}  // namespace
}  // namespace purge_test
