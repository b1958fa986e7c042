// SPDX-License-Identifier: GPL-3.0-or-later
// What the purge command tells about the files a name reaches: the count
// row above the confirmation, and the 8.3 name of a Linux name typed.
#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/host_text.h"
#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

// The host names of a directory in the order that its reading gives them.
std::vector<std::string> directory_order(const std::filesystem::path& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    while (const dirent* entry = dir == nullptr ? nullptr : ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (dir != nullptr) ::closedir(dir);
    return names;
}

// Pattern mode: the input on row 12, the count row 14, the confirmation 15.
constexpr int kCountRow = 14;
constexpr int kConfirmationRow = 15;

class TargetNamingTest : public PurgeFixture {
  protected:
    // In a directory of these files: types the name, then the keys.
    void type_in(const std::vector<std::string>& files, std::string_view typed,
                 std::string_view then) {
        reset_machine();
        m_case_dir.emplace();
        for (const std::string& name : files) m_case_dir->write_file(name, "data");
        start("", m_case_dir->path().string());
        type_line(typed);
        host.type_text(then);
    }

    std::optional<test_support::TempDir> m_case_dir;
};

TEST_F(TargetNamingTest, CountRowNamesTheOneLinuxFileThatWillBePurged) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        const char* typed;
        std::string row;
    } const kCases[] = {
        {"an alias",
         {"Meeting minutes 2026.txt"},
         "meetin~1.txt",
         "1 file: Meeting minutes 2026.txt"},
        // The alias that moved when a neighbour came: the row says which file it is now.
        {"a moved alias",
         {"Meeting agenda.txt", "Meeting minutes 2026.txt"},
         "MEETIN~2.TXT",
         "1 file: Meeting minutes 2026.txt"},
        // Case twins: the Linux name typed reaches the other twin, and the row says so.
        {"case twins", {"README.TXT", "readme.txt"}, "readme.txt", "1 file: README.TXT"},
        {"glyphs, and what has none",
         {"caf\xC3\xA9 \xE2\x98\x83.txt"},
         "caf*.txt",
         "1 file: caf\x82 ?.txt"},
        {"a pattern that matches one", {"NOTES.TXT", "OTHER.DOC"}, "*.txt", "1 file: NOTES.TXT"},
        // 79 columns are the row's: a name that fills them is whole, one
        // character more and it is cut.
        {"a name that fills the row",
         {std::string(67, 'w') + ".txt"},
         "w*.txt",
         "1 file: " + std::string(67, 'w') + ".txt"},
        {"a name one longer",
         {std::string(68, 'w') + ".txt"},
         "w*.txt",
         "1 file: " + std::string(68, 'w') + "..."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        type_in(c.files, c.typed, "n");
        EXPECT_EQ(purge(), Ending::Returned);

        const Frame& ask = frames().back();
        const int length = static_cast<int>(c.row.size());
        EXPECT_EQ(ask.text(kCountRow, 0), c.row + std::string(80 - length, ' '));
        EXPECT_TRUE(attribute_is(ask, kCountRow, 0, length - 1, 0x07));
        EXPECT_EQ(ask.text(kConfirmationRow, 0, 15), " Are you sure? ");
        EXPECT_EQ(ask.cursor, (platform::CursorPosition{kConfirmationRow, 41}));
    }
}

// Several targets: their Linux names in the order of the directory search,
// as many whole names as fit on the row with what says how many are left,
// the first one cut when not even it fits.
TEST_F(TargetNamingTest, CountRowNamesTheTargetsInTheirOrderAsFarAsTheyFit) {
    const std::string long_name = std::string(90, 'y') + ".txt";
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("notes of " + std::to_string(100 + i) + ".txt");
    struct Case {
        const char* label;
        std::vector<std::string> files;
        const char* typed;
        std::vector<std::string> matching;
    } const kCases[] = {
        // A default name offered and typed after: what it matches is named.
        {"two", {"A1.TXT", "A2.TXT", "KEEP.DOC"}, "A*B.TXT", {"A1.TXT", "A2.TXT"}},
        {"several", {"A.TMP", "b.tmp", "C.TMP", "KEEP.DOC"}, "*.tmp", {"A.TMP", "b.tmp", "C.TMP"}},
        {"glyphs, and what has none",
         {"caf\xC3\xA9 \xE2\x98\x83.txt", "d.txt"},
         "*.txt",
         {"caf\xC3\xA9 \xE2\x98\x83.txt", "d.txt"}},
        {"too many to fit", many, "*.txt", many},
        {"two that fill the row",
         {std::string(30, 'f') + ".txt", "f" + std::string(29, 'g') + ".txt"},
         "f*.txt",
         {std::string(30, 'f') + ".txt", "f" + std::string(29, 'g') + ".txt"}},
        {"a first name too long for the row",
         {long_name, "yy.txt", "z.txt"},
         "y*.txt",
         {long_name, "yy.txt"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        type_in(c.files, c.typed, "n");
        EXPECT_EQ(purge(), Ending::Returned);

        // The names the purge will reach, in the order of the search.
        std::vector<std::string> order;
        for (const std::string& name : directory_order(m_case_dir->path())) {
            if (std::ranges::find(c.matching, name) == c.matching.end()) continue;
            order.push_back(platform::host_text::shown_cp437(name));
        }
        const std::string count = std::to_string(order.size()) + " files: ";
        const Frame& ask = frames().back();
        const std::string row = ask.text(kCountRow, 0);
        ASSERT_EQ(row.substr(0, count.size()), count) << row;
        EXPECT_EQ(row[79], ' ') << "nothing reaches the last column";
        std::string names = row.substr(count.size());
        names.erase(names.find_last_not_of(' ') + 1);
        std::size_t shown = 0;
        std::string expected;
        for (; shown < order.size(); ++shown) {
            const std::string more =
                shown + 1 == order.size()
                    ? ""
                    : " and " + std::to_string(order.size() - shown - 1) + " more";
            const std::string longer = expected + (shown == 0 ? "" : ", ") + order[shown];
            if (count.size() + longer.size() + more.size() > 79) break;
            expected = longer;
        }
        if (shown == 0) {
            const std::string more = " and " + std::to_string(order.size() - 1) + " more";
            expected = order[0].substr(0, 79 - count.size() - more.size() - 3) + "...";
            shown = 1;
        }
        if (shown < order.size())
            expected += " and " + std::to_string(order.size() - shown) + " more";
        EXPECT_EQ(names, expected);
        if (std::string(c.label) == "too many to fit") {
            EXPECT_LT(shown, order.size());
        }
        EXPECT_TRUE(
            attribute_is(ask, kCountRow, 0, static_cast<int>(row.find_last_not_of(' ')), 0x07));
        EXPECT_EQ(ask.text(kConfirmationRow, 0, 15), " Are you sure? ");
    }
}

TEST_F(TargetNamingTest, LongNameIsCutAtTheEndOfTheRow) {
    const std::string name = std::string(90, 'x') + ".txt";
    type_in({name}, "x*.txt", "y");
    EXPECT_EQ(purge(), Ending::Returned);

    const Frame* ask = find_frame(frames(), kConfirmationRow, 0, " Are you sure? ");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(kCountRow, 0), "1 file: " + std::string(68, 'x') + "... ");
    EXPECT_FALSE(std::filesystem::exists(m_case_dir->path() / name)) << "the purge goes on";
}

// After " ERROR, file NOT found ", the row below gives the 8.3 name of the
// Linux name typed, and the any-key prompt follows it there.
TEST_F(TargetNamingTest, UnmatchedLinuxNameGetsItsShortName) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        const char* typed;
        const char* hint;  // "" for none
    } const kCases[] = {
        {"exact",
         {"Meeting minutes 2026.txt"},
         "Meeting minutes 2026.txt",
         "Its 8.3 name is MEETIN~1.TXT"},
        {"but for case",
         {"Meeting minutes 2026.txt"},
         "MEETING minutes 2026.TXT",
         "Its 8.3 name is MEETIN~1.TXT"},
        {"exact among case twins",
         {"Notes 2026.txt", "NOTES 2026.txt"},
         "Notes 2026.txt",
         "Its 8.3 name is NOTES2~2.TXT"},
        {"case twins but neither exact",
         {"Notes 2026.txt", "NOTES 2026.txt"},
         "notes 2026.txt",
         ""},
        {"a glyph typed", {"caf\xC3\xA9.html"}, "caf\x82.html", "Its 8.3 name is CAF_~1.HTM"},
        {"no such file", {"Meeting minutes 2026.txt"}, "Meeting minutes 2027.txt", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        type_in(c.files, c.typed, "k");
        host.type(kEsc);
        EXPECT_EQ(purge(), Ending::Aborted);

        const Frame* notice = find_frame(frames(), 13, 0, " ERROR, file NOT found ");
        ASSERT_NE(notice, nullptr);
        const std::string hint = c.hint;
        if (hint.empty()) {
            EXPECT_EQ(notice->text(13, 23, 14), " PRESS ANY KEY");
            EXPECT_EQ(notice->text(14, 0), std::string(80, ' '));
            continue;
        }
        const int length = static_cast<int>(hint.size());
        // The prompt keeps its row; the hint stands under the notice.
        EXPECT_EQ(notice->text(13, 23, 14), " PRESS ANY KEY");
        EXPECT_EQ(notice->cursor, (platform::CursorPosition{13, 37}));
        EXPECT_EQ(notice->text(14), hint + std::string(80 - length, ' '));
        EXPECT_TRUE(attribute_is(*notice, 14, 0, length - 1, 0x07));
        EXPECT_EQ(frames().back().text(14, 0), std::string(80, ' ')) << "cleared for the retry";
    }
}

// The hint names regular files only: a directory of the typed name is none.
TEST_F(TargetNamingTest, DirectoryOfTheTypedNameGetsNoHint) {
    type_in({}, "My Folder.d", "k");
    m_case_dir->make_dir("My Folder.d");
    host.type(kEsc);
    EXPECT_EQ(purge(), Ending::Aborted);
    const Frame* notice = find_frame(frames(), 13, 0, " ERROR, file NOT found ");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(14, 0), std::string(80, ' '));
}

// The command line's UTF-8 comes to the prompt in code page 437, as typed
// keys do, and is shown there as glyphs.
TEST_F(TargetNamingTest, CommandTailIsMappedAsTypedKeysAre) {
    dir.write_file("caf\xC3\xA9.txt", "data");
    char argument[] = "caf\xC3\xA9.txt";
    char* arguments[] = {argument};
    start(platform::host_text::command_tail(arguments));
    host.type(kEnter);
    host.type_text("k");
    host.type(kEsc);
    EXPECT_EQ(purge(), Ending::Aborted);

    const Frame& prompt = frames().front();
    EXPECT_EQ(prompt.text(12, 19, 9), "caf\x82.txt ");
    EXPECT_TRUE(attribute_is(prompt, 12, 19, 26, 0x0F));
    EXPECT_EQ(std::string(program->state.default_name.data()), "CAF\x82.TXT");
    // No 8.3 name holds the glyph, so nothing matches; the hint gives the alias.
    const Frame* notice = find_frame(frames(), 13, 0, " ERROR, file NOT found ");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(14, 0, 26), "Its 8.3 name is CAF_~1.TXT");
}

}  // namespace
}  // namespace purge_test
