// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/platform/dos_files_fixture.h"
#include "tests/support/bindfs_mount.h"
#include "tests/support/local_time.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;

// Runs DosFiles searches over real host directories and checks the 8.3 names, attributes, sizes
// and dates they give. The tests on this class search one prepared set of files through the
// fixture's m_files; those on DosFilesTest start empty and write the files they need. Lists are
// compared whole and in order, so each expected list stands sorted. The later tests go on from
// listed names to open, read and delete.
class DosFilesSearch : public DosFilesTest {
  protected:
    void SetUp() override {
        // These cover the cases of the name mapping. Names that start with a dot count as hidden,
        // and the long one loses its blanks and is cut to LONGFI~1.TEX.
        for (const char* name : {"a.txt", "ab.txt", "abc.doc", "noext", ".hidden", ".secret.txt",
                                 "Long File Name.text"}) {
            m_dir.write_file(name, "12345");
        }
        m_dir.write_file("ro.txt", "read only");
        m_dir.chmod("ro.txt", 0444);
        m_dir.make_dir("sub");
        m_dir.make_dir(".git");
    }
};

// A mask adds kinds of entries to the plain files: 0x02 those with a dot name, 0x10 directories.
// Read-only files need no bit, as RO.TXT under 0x00 shows. A pattern without an extension matches
// only names without one: S* under 0x06 finds nothing, since SECRET~1.TXT has an extension and SUB
// is a directory.
TEST_F(DosFilesSearch, FindsWhatPatternAndAttributeMaskAskFor) {
    struct Case {
        // A question mark at the end of a part also matches nothing, so A?.TXT finds A.TXT as well
        // as AB.TXT. Lower case and trailing blanks make no difference.
        const char* pattern;
        uint8_t mask;
        Strings expected;
    } kCases[] = {
        {"*.*",
         0x06,
         {"A.TXT", "AB.TXT", "ABC.DOC", "HIDDEN~1", "LONGFI~1.TEX", "NOEXT", "RO.TXT",
          "SECRET~1.TXT"}},
        {"*.*", 0x00, {"A.TXT", "AB.TXT", "ABC.DOC", "LONGFI~1.TEX", "NOEXT", "RO.TXT"}},
        {"*.*", 0x10, {"A.TXT", "AB.TXT", "ABC.DOC", "LONGFI~1.TEX", "NOEXT", "RO.TXT", "SUB"}},
        {"*.*",
         0x16,
         {"A.TXT", "AB.TXT", "ABC.DOC", "GIT~1", "HIDDEN~1", "LONGFI~1.TEX", "NOEXT", "RO.TXT",
          "SECRET~1.TXT", "SUB"}},
        {"*", 0x06, {"HIDDEN~1", "NOEXT"}},
        {"*.", 0x16, {"GIT~1", "HIDDEN~1", "NOEXT", "SUB"}},
        {"A?.TXT", 0x06, {"A.TXT", "AB.TXT"}},
        {"*.TXT", 0x06, {"A.TXT", "AB.TXT", "RO.TXT", "SECRET~1.TXT"}},
        {"long*.*", 0x06, {"LONGFI~1.TEX"}},
        {"a.txt  ", 0x06, {"A.TXT"}},
        {"S*", 0x06, {}},
        {"NOPE.*", 0x16, {}},
        {"*.*", 0x08, {}},  // the volume label alone
    };
    for (const Case& c : kCases) {
        // The braces make the mask an int; a uint8_t would be printed as a character.
        EXPECT_EQ(names(c.pattern, c.mask), c.expected) << c.pattern << " mask " << int{c.mask};
    }
}

// The rest of a search counted from the directory's entries is what find
// next would have returned, for each mask.
TEST_F(DosFilesSearch, TheRestOfASearchCountsWhatFindNextWouldReturn) {
    struct Case {
        const char* pattern;
        uint8_t mask;
    } kCases[] = {{"*.*", 0x00}, {"*.*", 0x02},  {"*.*", 0x10},
                  {"*.*", 0x16}, {"A*.*", 0x06}, {"*.TXT", 0x06}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
        // A full search gives the number to expect. With *.TXT and 0x06 it is 4, so after
        // find_first has returned one match the count must be 3.
        const std::size_t all = find_all(m_files, c.pattern, c.mask).size();
        // Keeps all - 1 from wrapping round, as the size is unsigned.
        ASSERT_GE(all, 1u);
        std::array<uint8_t, dta::kSize> area{};
        ASSERT_TRUE(m_files.find_first(c.pattern, c.mask, area).ok());
        // The call takes no transfer area: it counts on from the search m_files holds, and by
        // doing so uses it up, so find_next then has nothing left.
        EXPECT_EQ(m_files.count_rest_of_search(), all - 1);
        EXPECT_EQ(m_files.find_next(area).error, DosError::NoMoreFiles) << "the search ended";
    }
}

// The attribute is 0x20 for a file and 0x10 for a directory, with 0x01 added for read-only and
// 0x02 for a dot name: .secret.txt gives 0x22, .git gives 0x12. Directories have size 0.
TEST_F(DosFilesSearch, ReportsAttributesAndSizes) {
    struct Case {
        const char* name;
        uint8_t attribute;
        uint32_t size;
    } kCases[] = {
        {"A.TXT", 0x20, 5},        {"RO.TXT", 0x21, 9}, {"HIDDEN~1", 0x22, 5},
        {"SECRET~1.TXT", 0x22, 5}, {"SUB", 0x10, 0},    {"GIT~1", 0x12, 0},
    };
    for (const Case& c : kCases) {
        const std::vector<Found> all = find_all(m_files, c.name, 0x16);
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0].attribute, c.attribute) << c.name;
        EXPECT_EQ(all[0].size, c.size) << c.name;
    }
}

TEST_F(DosFilesSearch, FindNextEndsWithNoMoreFilesAndStaysThere) {
    std::array<uint8_t, dta::kSize> area{};
    EXPECT_EQ(m_files.find_next(area).error, DosError::NoMoreFiles) << "before any find first";
    ASSERT_TRUE(m_files.find_first("A.TXT", 0x06, area).ok());
    // A.TXT was the one match. The second call checks that an ended search does not start over.
    EXPECT_EQ(m_files.find_next(area).error, DosError::NoMoreFiles);
    EXPECT_EQ(m_files.find_next(area).error, DosError::NoMoreFiles);
    EXPECT_EQ(m_files.find_first("NOPE", 0x06, area).error, DosError::NoMoreFiles);
}

TEST_F(DosFilesSearch, NeverListsTheDotEntries) {
    // 0x16 admits both hidden entries and directories, so the dot entries would show here if they
    // were not left out.
    for (const std::string& name : names("*.*", 0x16)) {
        EXPECT_NE(name.front(), '.') << name;
    }
    EXPECT_EQ(names(".", 0x16), Strings{});
    EXPECT_EQ(names("..", 0x16), Strings{});
}

// A mount that takes no writes makes every file on it read-only, whoever
// runs the program, whatever its mode says.
TEST(DosFilesMount, FilesOnAReadOnlyMountHaveTheReadOnlyAttribute) {
    const test_support::TempDir dir;
    dir.make_dir("lower");
    dir.make_dir("ro");
    dir.make_dir("rw");
    dir.write_file("lower/open.txt", "12345");
    // Both mounts show the same lower directory, so the file and its mode are equal and only the
    // ro option can make the difference between 0x21 and 0x20.
    const test_support::BindfsMount read_only(dir / "lower", dir / "ro", "ro");
    const test_support::BindfsMount writable(dir / "lower", dir / "rw");
    if (!read_only.mounted() || !writable.mounted()) GTEST_SKIP() << "no bindfs mount here";
    struct Case {
        const char* mount;
        uint8_t attribute;
    } kCases[] = {{"ro", 0x21}, {"rw", 0x20}};
    for (const Case& c : kCases) {
        DosFiles files((dir / c.mount).string());
        const std::vector<Found> all = find_all(files, "OPEN.TXT", 0x06);
        ASSERT_EQ(all.size(), 1u) << c.mount;
        EXPECT_EQ(all[0].attribute, c.attribute) << c.mount;
    }
}

// A host name that needs only upper case takes the plain 8.3 name: ab becomes AB, although "a b"
// sorts before it and gets AB~1. Names that clash are numbered in byte order of the host names,
// capitals first, so ReadMe.Txt is README~1.TXT and readme.txt is README~2.TXT.
TEST_F(DosFilesTest, NamesAreTheSameForTheSameDirectoryWhateverOrderItWasMadeIn) {
    const char* kHosts[] = {"long file 1.txt", "Long File 2.txt", "README.TXT", "readme.txt",
                            "ReadMe.Txt",      "long file 3.txt", "a b",        "ab"};
    test_support::TempDir other;
    // Each file holds its own host name, so that reading it back later shows which file was
    // reached.
    for (const char* host : kHosts) m_dir.write_file(host, host);
    for (auto it = std::rbegin(kHosts); it != std::rend(kHosts); ++it) other.write_file(*it, *it);
    DosFiles other_files(other.path().string());
    const Strings expected = {"AB",           "AB~1",       "LONGFI~1.TXT", "LONGFI~2.TXT",
                              "LONGFI~3.TXT", "README.TXT", "README~1.TXT", "README~2.TXT"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(sorted_names(find_all(other_files, "*.*", 0x16)), expected);
    // A later run over the same directory.
    DosFiles again(m_dir.path().string());
    EXPECT_EQ(sorted_names(find_all(again, "*.*", 0x16)), expected);
    // Each name reaches the host file it was given for.
    const struct {
        const char* name;
        const char* host;
    } kReaches[] = {{"README.TXT", "README.TXT"},
                    {"README~1.TXT", "ReadMe.Txt"},
                    {"README~2.TXT", "readme.txt"},
                    {"LONGFI~1.TXT", "Long File 2.txt"},
                    {"AB~1", "a b"}};
    for (const auto& reach : kReaches) {
        const DosResult<uint16_t> handle = m_files.open(reach.name, open_mode::kReadOnly);
        ASSERT_TRUE(handle.ok()) << reach.name;
        std::array<uint8_t, 32> buffer{};
        const DosResult<uint16_t> got = m_files.read(handle.value(), buffer);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got.value()), reach.host);
        EXPECT_TRUE(m_files.close(handle.value()).ok());
    }
}

// A name stays with its host file once listed. Were the numbers given afresh at each step,
// LONGFI~1.TXT would mean long file b.txt as soon as a was gone, and a purge would delete the
// wrong file.
TEST_F(DosFilesTest, ListedNamesStillReachTheirFilesAfterOthersAreDeleted) {
    for (const char* host :
         {"long file a.txt", "long file b.txt", "long file c.txt", "long file d.txt"}) {
        m_dir.write_file(host, host);
    }
    ASSERT_EQ(names(), (Strings{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT"}));
    // The target list of a purge, with one file deleted by someone else
    // meanwhile: each name in turn, after the ones before it are gone.
    std::filesystem::remove(m_dir / "long file a.txt");
    // The name still means the removed file, so it fails and leaves the next one alone.
    EXPECT_EQ(purge("LONGFI~1.TXT"), DosError::FileNotFound);
    EXPECT_EQ(purge("LONGFI~2.TXT"), DosError::None);
    EXPECT_EQ(purge("LONGFI~3.TXT"), DosError::None);
    EXPECT_EQ(m_dir.read_file("long file d.txt"), "long file d.txt");
    EXPECT_EQ(names(), Strings{"LONGFI~4.TXT"});
    EXPECT_EQ(purge("LONGFI~4.TXT"), DosError::None);
    EXPECT_EQ(names(), Strings{});
}

// Blanks are dropped at the end of both parts, the name and the extension: "A  .B  " reaches a.b.
TEST_F(DosFilesTest, NamesForOpenAndDeleteAreUpperCasedAndLoseTheirPadding) {
    m_dir.write_file("a.b", "x");
    m_dir.write_file("letter.tx", "x");
    ASSERT_EQ(names(), (Strings{"A.B", "LETTER.TX"}));
    for (const char* name : {"A.B  ", "a.b", "A  .B  "}) {
        const DosResult<uint16_t> handle = m_files.open(name, open_mode::kReadOnly);
        EXPECT_TRUE(handle.ok()) << name;
        if (handle.ok()) {
            EXPECT_TRUE(m_files.close(handle.value()).ok());
        }
    }
    EXPECT_EQ(purge("A.B  "), DosError::None);
    EXPECT_EQ(purge("letter.tx "), DosError::None);
    EXPECT_EQ(names(), Strings{});
}

TEST_F(DosFilesTest, FindsFilesMadeAfterTheLastSearch) {
    // This search sees the directory empty. The open that follows must look at the host again, as
    // what this search found knows nothing of the file.
    ASSERT_EQ(names(), Strings{});
    m_dir.write_file("toval.doc", "text");
    const DosResult<uint16_t> handle = m_files.open("TOVAL.DOC", open_mode::kReadOnly);
    ASSERT_TRUE(handle.ok()) << "an open without a search";
    EXPECT_TRUE(m_files.close(handle.value()).ok());
    EXPECT_EQ(names(), Strings{"TOVAL.DOC"});
}

using test_support::local_time;

// The date is year - 1980 from bit 9, month from bit 5 and day below; the time is hour from bit
// 11, minute from bit 5 and seconds halved: 45 becomes 22. Outside 1980 to 2107 the whole stamp is
// clamped, not just the year: 1 July 2200, 8:00 gives 0xFF9F and 0xBF7D, which is 31 December
// 2107, 23:59:58.
TEST_F(DosFilesTest, DatesComeFromTheModificationTimeInLocalTimeClampedToDosYears) {
    struct Case {
        time_t mtime;
        uint16_t date;
        uint16_t time;
    } kCases[] = {
        {local_time(2003, 6, 15, 12, 30, 45), (23 << 9) | (6 << 5) | 15,
         (12 << 11) | (30 << 5) | 22},
        {local_time(1980, 1, 1, 0, 0, 0), (1 << 5) | 1, 0},
        {local_time(2107, 12, 31, 23, 59, 59), 0xFF9F, 0xBF7D},
        {local_time(2108, 1, 1, 0, 0, 0), 0xFF9F, 0xBF7D},
        {0, (1 << 5) | 1, 0},
        {local_time(1979, 12, 31, 23, 59, 59), (1 << 5) | 1, 0},
        {local_time(2200, 7, 1, 8, 0, 0), 0xFF9F, 0xBF7D},
        // Within the first and the last year, away from the clamps' values.
        {local_time(1980, 6, 15, 10, 20, 30), (6 << 5) | 15, (10 << 11) | (20 << 5) | 15},
        {local_time(2107, 3, 4, 5, 6, 8), (127 << 9) | (3 << 5) | 4, (5 << 11) | (6 << 5) | 4},
    };
    m_dir.write_file("dated.txt", "x");
    for (const Case& c : kCases) {
        const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "dated.txt").c_str(), times, 0), 0);
        const std::vector<Found> all = find_all(m_files, "DATED.TXT", 0x06);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].date, c.date) << c.mtime;
        EXPECT_EQ(all[0].time, c.time) << c.mtime;
        // The stamp read through an open handle must agree with the one the search gave.
        const DosResult<uint16_t> handle = m_files.open("DATED.TXT", open_mode::kReadOnly);
        ASSERT_TRUE(handle.ok());
        const DosResult<FileDateTime> stamp = m_files.get_date_time(handle.value());
        ASSERT_TRUE(stamp.ok());
        EXPECT_EQ(stamp.value().date, c.date);
        EXPECT_EQ(stamp.value().time, c.time);
        EXPECT_TRUE(m_files.close(handle.value()).ok());
    }
}

}  // namespace
}  // namespace platform
