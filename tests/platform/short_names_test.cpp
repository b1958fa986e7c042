// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Names = std::vector<std::pair<std::string, std::string>>;  // host name, 8.3 name

// A name that does not fit is refused, not cut or repaired: "AbCdEfGh.XyZ" fills 8 and 3 exactly
// and passes, while a base of nine gives nullopt. "README~1.TXT" is valid in its own right, so a
// host file may already hold a name that looks like an alias.
TEST(ShortNames, ValidNamesKeepTheirNameInUpperCase) {
    struct Case {
        const char* host;
        std::optional<std::string> expected;
    } kCases[] = {
        {"readme.txt", "README.TXT"},
        {"README.TXT", "README.TXT"},
        {"a", "A"},
        {"AbCdEfGh.XyZ", "ABCDEFGH.XYZ"},
        {"{x}$_~1.!#%", "{X}$_~1.!#%"},
        {"README~1.TXT", "README~1.TXT"},
        {"abcdefghi.txt", std::nullopt},  // base of 9
        {"a.text", std::nullopt},         // extension of 4
        {".hidden", std::nullopt},
        {"a b.txt", std::nullopt},
        {"a.txt ", std::nullopt},
        {"a.b.c", std::nullopt},
        {"readme.", std::nullopt},
        {"a+b.txt", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : kCases) EXPECT_EQ(valid_83(c.host), c.expected) << c.host;
}

// Blanks count as padding only at the end of the base or the extension: "A  .B" becomes "A.B", but
// " A" and "A B" are refused. A bare final dot is dropped here, although valid_83 refuses it. Too
// long a name is refused because cutting "LONGNAME1.TXT" to eight would open or delete another
// file, LONGNAME.TXT.
TEST(ShortNames, NamesForOpenAndDeleteLoseTheirPaddingAndRefuseTheRest) {
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    } kCases[] = {
        {"a.b  ", "A.B"},
        {"A  .B", "A.B"},
        {"readme", "README"},
        {"readme.", "README"},
        {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"},
        {"*.TXT", std::nullopt},
        {"A?.TXT", std::nullopt},
        {"SUB\\X.TXT", std::nullopt},
        {"../X", std::nullopt},
        {"C:X", std::nullopt},
        {"LONGNAME1.TXT", std::nullopt},
        {"A.TEXT", std::nullopt},
        {" A", std::nullopt},
        {"A B", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : kCases) EXPECT_EQ(dos_name(c.typed), c.expected) << c.typed;
}

TEST(ShortNames, PatternsMatchInTheFcbWay) {
    struct Case {
        // May be in lower case, as "a*.txt" is, while the names it is held against are all in
        // upper case.
        const char* pattern;
        const char* name;
        bool matches;
    } kCases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"*.*", "A", true},
        {"*", "README", true},
        {"*", "README.TXT", false},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"A*.*", "ABC.TXT", true},
        {"A*.*", "A", true},
        {"A*.*", "BA.TXT", false},
        {"?", "A", true},
        {"?", "AB", false},
        {"?", "A.TXT", false},
        {"??", "A", true},
        {"??", "AB", true},
        {"??", "ABC", false},
        {"A?.TXT", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"A?B", "AB", false},
        {"a*.txt", "ABC.TXT", true},
        {"readme.txt", "README.TXT", true},
        {"*.T?", "A.T", true},
        {"*.T?", "A.TX", true},
        {"*.T?", "A.TXT", false},
        {"*.TXT", "A.TX", false},
        {"A*B.TXT", "AXYZ.TXT", true},  // what follows "*" in its field is ignored
        {"A.B  ", "A.B", true},
        {"A  .B", "A.B", true},
        {"????????.???", "ABCDEFGH.XYZ", true},
        {"README~1.*", "README~1.TXT", true},
        {"README~1.*", "README~2.TXT", false},
    };
    for (const Case& c : kCases) {
        const std::optional<FcbName> pattern = fcb_pattern(c.pattern);
        // An assertion that ends the test, since the next line dereferences the pattern.
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(fcb_match(*pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

TEST(ShortNames, PatternsThatCouldReachAnotherPlaceOrACutNameMatchNothing) {
    // Separators, drive letters and dot names would lead out of the directory. Overlong fields are
    // refused rather than cut, because "LONGNAMES.*" cut to eight would match the files of
    // LONGNAME.
    const char* kPatterns[] = {
        "SUB/X.TXT", "SUB\\*.*", "\\*.*", "C:*.*",         "C:X.TXT",     "..",
        ".",         "../*.*",   "..\\X", "LONGNAME1.TXT", "LONGNAMES.*", "A.TEXT",
        "*.TEXT",    ".TXT",     "",      "A.B.C",         "A B.TXT",     " A.TXT",
        "A+.TXT",    "A;B",      "A\x01", "\xc3\xa9.TXT",
    };
    for (const char* pattern : kPatterns) EXPECT_FALSE(fcb_pattern(pattern)) << pattern;
}

// Blanks and leading dots are dropped, the last dot starts the extension, and characters not
// allowed in 8.3 names become "_". A character of two UTF-8 bytes gives a single "_": "café
// crème.txt" turns into CAF_CR, where one for each byte would have given CAF__C. A name of dots
// alone leaves an empty base, hence "~1".
TEST(ShortNames, AliasesAreMadeInTheVfatWay) {
    struct Case {
        const char* host;
        // The tail "~n" takes its places from the eight of the base: 9 leaves six letters, 10
        // leaves five, 1234567 leaves none. 12345678 would need nine places, so no alias exists.
        int n;
        std::optional<std::string> expected;
    } kCases[] = {
        {"long file name.text", 1, "LONGFI~1.TEX"},
        {".bashrc", 1, "BASHRC~1"},
        {"..config.json", 2, "CONFIG~2.JSO"},
        {"a b c.txt", 1, "ABC~1.TXT"},
        {"archive.tar.gz", 1, "ARCHIV~1.GZ"},
        {"readme.", 1, "README~1"},
        {"a+b[1].txt", 1, "A_B_1_~1.TXT"},
        {"caf\xc3\xa9 cr\xc3\xa8me.txt", 1, "CAF_CR~1.TXT"},
        {"x.TXT ", 1, "X~1.TXT"},
        {"...", 1, "~1"},
        {"abcdefghij.txt", 9, "ABCDEF~9.TXT"},
        {"abcdefghij.txt", 10, "ABCDE~10.TXT"},
        {"abcdefghij.txt", 123456, "A~123456.TXT"},
        {"abcdefghij.txt", 1234567, "~1234567.TXT"},
        {"abcdefghij.txt", 12345678, std::nullopt},
    };
    for (const Case& c : kCases) {
        const std::optional<std::string> alias = make_alias(c.host, c.n);
        EXPECT_EQ(alias, c.expected) << c.host << " ~" << c.n;
        // The row whose number is too long has no alias to check. For the others, valid_83 must
        // return the alias unchanged, so it is already in upper case and within 8 and 3.
        if (alias) {
            EXPECT_EQ(valid_83(*alias), alias) << "an alias is itself a valid 8.3 name";
        }
    }
}

// Looks up only the hosts in expected, so entries of the table that are not listed there go
// unseen; the caller compares size() for that. The reverse lookup is checked on the way, which
// catches two hosts given the same name.
Names names_of(const AliasTable& table, const Names& expected) {
    Names actual;
    for (const auto& [host, name] : expected) {
        // A missing host becomes "(none)", so it shows up in the comparison as a difference
        // instead of failing on an empty optional.
        actual.emplace_back(host, table.short_name(host).value_or("(none)"));
        EXPECT_EQ(table.host_name(name), host) << "the table is looked up both ways";
    }
    return actual;
}

// Byte order puts upper case before lower case and a dot before letters. So "README.TXT" comes
// ahead of "readme.txt" and keeps the plain name, and ".my notes.txt" gets ~1 ahead of "my
// notes.txt".
TEST(AliasTable, NamesEachEntryOnceInByteOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> hosts;
        // May leave out hosts: the last row lists three of its eleven. There "report 10.txt" is
        // the tenth, and "~10" leaves room for five letters, REPOR.
        Names expected;
    } kCases[] = {
        {"names that upper-case alike: the first in byte order keeps it",
         {"readme.txt", "README.TXT"},
         {{"README.TXT", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
        {"mixed case that upper-cases alike",
         {"readme.txt", "ReadMe.txt"},
         {{"ReadMe.txt", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
        {"long names numbered in byte order",
         {"long file two.txt", "long file one.txt", "long file three.txt"},
         {{"long file one.txt", "LONGFI~1.TXT"},
          {"long file three.txt", "LONGFI~2.TXT"},
          {"long file two.txt", "LONGFI~3.TXT"}}},
        {"a valid name that looks like an alias keeps it, the alias moves on",
         {"long file.txt", "LONGFI~1.TXT"},
         {{"LONGFI~1.TXT", "LONGFI~1.TXT"}, {"long file.txt", "LONGFI~2.TXT"}}},
        {"leading dots and blanks",
         {".profile", "my notes.txt", ".my notes.txt"},
         {{".my notes.txt", "MYNOTE~1.TXT"},
          {".profile", "PROFIL~1"},
          {"my notes.txt", "MYNOTE~2.TXT"}}},
        {"numbers past nine cut the base to five",
         {"report 01.txt", "report 02.txt", "report 03.txt", "report 04.txt", "report 05.txt",
          "report 06.txt", "report 07.txt", "report 08.txt", "report 09.txt", "report 10.txt",
          "report 11.txt"},
         {{"report 09.txt", "REPORT~9.TXT"},
          {"report 10.txt", "REPOR~10.TXT"},
          {"report 11.txt", "REPOR~11.TXT"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> hosts = c.hosts;
        // next_permutation reports an end when it wraps round to ascending order, so only a sorted
        // start passes through every order.
        std::ranges::sort(hosts);
        // Whatever order the directory gives them in.
        do {
            const AliasTable table(hosts);
            // Counts the hosts that expected leaves out as well.
            EXPECT_EQ(table.size(), hosts.size());
            // The loop below runs the body at least once, and goes on only for rows of at most
            // four hosts: three hosts give 6 orders, but eleven would give 39,916,800.
            EXPECT_EQ(names_of(table, c.expected), c.expected);
        } while (std::ranges::next_permutation(hosts).found && hosts.size() <= 4);
    }
}

TEST(AliasTable, KeepsEveryNameWhileOtherEntriesComeAndGo) {
    AliasTable table({"long file b.txt", "long file c.txt", "README.TXT"});
    // The steps below all rest on these two numbers, so the test stops here if they differ.
    ASSERT_EQ(table.short_name("long file b.txt"), "LONGFI~1.TXT");
    ASSERT_EQ(table.short_name("long file c.txt"), "LONGFI~2.TXT");

    // An entry that sorts first arrives, one goes: the others keep their
    // names, the newcomer takes the lowest free alias, and the name of the
    // host that was there first stays with it.
    table.update({"long file c.txt", "long file a.txt", "README.TXT", "readme.txt"});
    EXPECT_EQ(table.short_name("long file c.txt"), "LONGFI~2.TXT");
    // "long file b.txt" has gone, so its ~1 is free again and is the lowest number to take.
    EXPECT_EQ(table.short_name("long file a.txt"), "LONGFI~1.TXT");
    table.update({"long file c.txt", "long file d.txt", "README.TXT", "readme.txt"});
    // This is the step that tells kept names from fresh numbering: numbered anew in byte order, c
    // would get ~1 and d ~2.
    EXPECT_EQ(table.short_name("long file c.txt"), "LONGFI~2.TXT");
    EXPECT_EQ(table.short_name("long file d.txt"), "LONGFI~1.TXT");
    table.update(
        {"long file c.txt", "long file d.txt", "long file a.txt", "README.TXT", "readme.txt"});
    // A host dropped by an earlier update stays unknown, even though its old alias now belongs to
    // another.
    EXPECT_EQ(table.short_name("long file b.txt"), std::nullopt);
    EXPECT_EQ(table.short_name("README.TXT"), "README.TXT");
    EXPECT_EQ(table.short_name("readme.txt"), "README~1.TXT");

    // The numbers 1 and 2 are held by d and c, so a returns with ~3 and not with the ~1 it had
    // before.
    EXPECT_EQ(table.short_name("long file a.txt"), "LONGFI~3.TXT");

    table.erase("long file d.txt");
    // Erasing clears the lookup by short name too; otherwise the freed alias would still lead to
    // the erased host. The others are not renumbered to close the gap.
    EXPECT_EQ(table.host_name("LONGFI~1.TXT"), std::nullopt);
    EXPECT_EQ(table.short_name("long file c.txt"), "LONGFI~2.TXT");
    // Left are c, a, README.TXT and readme.txt.
    EXPECT_EQ(table.size(), 4u);
}

}  // namespace
}  // namespace platform
