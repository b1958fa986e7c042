// SPDX-License-Identifier: GPL-3.0-or-later
// The long file name services: a listed 8.3 name's host name, and the 8.3
// name of a host name typed in code page 437.
#include <optional>
#include <string>

#include "tests/platform/dos_files_fixture.h"

namespace platform {
namespace {

using Name = std::optional<std::string>;

// The answer depends on a search having listed the name, so the same question about A.B is asked
// before the search, after it, and after the delete.
TEST_F(DosFilesTest, LongNameOfAListedNameIsItsHostNameAsTheScreenShowsIt) {
    m_dir.write_file("Meeting minutes 2026.txt", "x");
    m_dir.write_file("caf\xC3\xA9\n\xE2\x98\x83.txt", "x");
    m_dir.write_file("a.b", "x");
    EXPECT_EQ(m_files.long_name("A.B"), Name{}) << "no search has returned it yet";
    ASSERT_EQ(names().size(), 3u);

    EXPECT_EQ(m_files.long_name("MEETIN~1.TXT"), Name{"Meeting minutes 2026.txt"});
    // In code page 437, é is 0x82. The newline and the snowman cannot be shown and become question
    // marks, while the short name has one underscore for each of the three characters.
    EXPECT_EQ(m_files.long_name("CAF___~1.TXT"), Name{"caf\x82??.txt"});
    // Case and trailing blanks do not count.
    EXPECT_EQ(m_files.long_name("a.b  "), Name{"a.b"}) << "as open takes names";
    EXPECT_EQ(m_files.long_name("NONE.TXT"), Name{});
    EXPECT_EQ(purge("A.B"), DosError::None);
    EXPECT_EQ(m_files.long_name("A.B"), Name{}) << "gone with its file";
}

TEST_F(DosFilesTest, ShortNameOfATypedHostName) {
    m_dir.write_file("Meeting minutes 2026.txt", "x");
    m_dir.write_file("Notes 2026.txt", "x");
    // In byte order "NOTES" sorts before "Notes", which fits the numbers expected below: ~1 for
    // the first and ~2 for the second.
    m_dir.write_file("NOTES 2026.txt", "x");
    m_dir.write_file("caf\xC3\xA9.html", "x");
    m_dir.make_dir("My Folder.d");
    m_dir.make_symlink("link to minutes.txt", "Meeting minutes 2026.txt");
    m_dir.make_fifo("a pipe.txt");
    struct Case {
        const char* typed;
        Name short_name;
    } const kCases[] = {
        {"Meeting minutes 2026.txt", "MEETIN~1.TXT"},
        {"meeting MINUTES 2026.TXT", "MEETIN~1.TXT"},
        {"Notes 2026.txt", "NOTES2~2.TXT"},
        {"NOTES 2026.txt", "NOTES2~1.TXT"},
        {"notes 2026.txt", std::nullopt},  // two files but for case: which one?
        {"caf\x82.html", "CAF_~1.HTM"},
        {"My Folder.d", std::nullopt},
        {"link to minutes.txt", std::nullopt},
        {"a pipe.txt", std::nullopt},
        {"Meeting minutes", std::nullopt},
        {"", std::nullopt},
    };
    // No search runs before this loop, so short_name works without one. An exact match wins over
    // one that differs in case.
    for (const Case& c : kCases) {
        EXPECT_EQ(m_files.short_name(c.typed), c.short_name) << c.typed;
    }
}

}  // namespace
}  // namespace platform
