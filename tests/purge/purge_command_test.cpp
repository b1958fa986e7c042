// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_command.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/purge/purge_fixture.h"
#include "tests/support/bindfs_mount.h"
#include "tests/support/other_process.h"

namespace purge_test {
namespace {

class PurgeCommandTest : public PurgeFixture {
  protected:
    // The frame that waits at the pattern prompt.
    const Frame* prompt_frame(std::size_t from = 0) const {
        for (std::size_t i = from; i < frames().size(); ++i) {
            if (frames()[i].text(12, 0, 19) == " Enter File Name > ") return &frames()[i];
        }
        return nullptr;
    }
};

TEST_F(PurgeCommandTest, PurgeScreenHelpAndPromptStandWhereTheyBelong) {
    start();
    program->state.overwrite_character = '#';
    host.type(kEsc);
    EXPECT_EQ(purge(), Ending::Aborted);

    const Frame& f = frames().front();
    struct Cell {
        int row, first;
        std::string text;
        uint8_t attribute;
    } const kCells[] = {
        {0, 0, " Purge File/s ", 0x30},
        {0, 14, " (Overwrite with ", 0x0B},
        {0, 31, "\"#\"", 0x0F},
        {0, 34, "s and Delete)", 0x0B},
        {0, 47, "       ESC Aborts", 0x0E},
        {2, 0, "IMPORTANT: File/s MUST be in current directory (Do NOT set a path)", 0x0C},
        {3, 0, program->state.current_path.data(), 0x0F},
        {5, 0, "CAUTION:", 0x8E},
        {5, 8, " Purged file/s can NEVER be restored.", 0x0E},
        {7, 0, " Wild Cards can be part of the File Name ", 0x20},
        {7, 41, " Examples:", 0x02},
        {8, 0, "   \"*.*\"", 0x0F},
        {8, 8, " = All files in Current Directory", 0x0A},
        {9, 0, " \"*.DOC\"", 0x0F},
        {9, 8, " = All .DOC Files", 0x0A},
        {10, 0, "  \"A*.*\"", 0x0F},
        {10, 8, " = All files starting with the Letter A", 0x0A},
        {12, 0, " Enter File Name > ", 0x0B},
    };
    for (const Cell& cell : kCells) {
        SCOPED_TRACE(cell.text);
        const int last = cell.first + static_cast<int>(cell.text.size()) - 1;
        EXPECT_EQ(f.text(cell.row, cell.first, static_cast<int>(cell.text.size())), cell.text);
        EXPECT_TRUE(attribute_is(f, cell.row, cell.first, last, cell.attribute));
    }
    EXPECT_EQ(std::string(program->state.current_path.data()).substr(0, 3), "C:\\");
    EXPECT_TRUE(attribute_is(f, 1, 0, 79, 0x0F)) << "cleared in 0x0F";
    EXPECT_TRUE(attribute_is(f, 6, 0, 79, 0x07)) << "cleared from the saved cursor on";
    EXPECT_TRUE(attribute_is(f, 5, 45, 79, 0x07));
    EXPECT_EQ(f.cursor, (platform::CursorPosition{12, 19}));
    EXPECT_TRUE(f.cursor_visible);
}

// The overwrite character and the offered default name are the user's bytes:
// markup controls among them (ATTR, CLS, LEFT) show as glyphs.
TEST_F(PurgeCommandTest, UserBytesOnThePurgeScreenAreGlyphs) {
    start("a\xFE\xEA");
    program->state.overwrite_character = 0xFF;
    host.type(kEsc);
    EXPECT_EQ(purge(), Ending::Aborted);

    const Frame& f = frames().front();
    EXPECT_EQ(f.text(0, 0, 47), " Purge File/s  (Overwrite with \"\xFF\"s and Delete)");
    EXPECT_TRUE(attribute_is(f, 0, 31, 33, 0x0F));
    EXPECT_TRUE(attribute_is(f, 0, 34, 46, 0x0B));
    EXPECT_EQ(f.text(12, 0, 23), " Enter File Name > a\xFE\xEA ");
    EXPECT_TRUE(attribute_is(f, 12, 19, 21, 0x0F));
    EXPECT_EQ(f.cursor, (platform::CursorPosition{12, 22}));
}

TEST_F(PurgeCommandTest, EscAndEmptyEnterShowTheAbortedNotice) {
    struct Case {
        const char* label;
        const char* tail;
        std::vector<platform::Keystroke> keys;
    } const kCases[] = {
        {"Esc on an empty line", "", {kEsc}},
        {"empty Enter", "", {kEnter}},
        {"Esc after typing", "", {platform::scan::ascii('a'), kEsc}},
        {"Enter after erasing the default name", "ab", {kBackspace, kBackspace, kEnter}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        start(c.tail);
        for (platform::Keystroke key : c.keys) host.type(key);
        EXPECT_EQ(purge(), Ending::Aborted);

        const Frame* notice = find_frame(host.paused, 12, 30, "<<<<< ABORTED >>>>>");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(attribute_is(*notice, 12, 30, 48, 0x0F));
        EXPECT_EQ(std::string(program->state.default_name.data()), c.tail) << "unchanged";
    }
}

TEST_F(PurgeCommandTest, DefaultNameIsOfferedAndAcceptedUpperCased) {
    dir.write_file("ABC", "x");
    start("  a b c ");
    host.type(kEnter);
    host.type_text("n");
    EXPECT_EQ(purge(), Ending::Returned);

    const Frame& prompt = frames().front();
    EXPECT_EQ(prompt.text(12, 19, 4), "abc ");
    EXPECT_TRUE(attribute_is(prompt, 12, 19, 21, 0x0F));
    EXPECT_EQ(prompt.cursor, (platform::CursorPosition{12, 22}));
    EXPECT_EQ(std::string(program->state.default_name.data()), "ABC");
    EXPECT_TRUE(std::filesystem::exists(dir / "ABC"));
}

TEST_F(PurgeCommandTest, TypedPatternStaysTheDefaultName) {
    dir.write_file("AB.TXT", "x");
    start();
    type_line("a*.*");
    host.type(kEsc);  // no at the confirmation
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_EQ(std::string(program->state.default_name.data()), "A*.*");
}

// The prompt takes as much as fits on its row (a Linux name may be typed
// for its 8.3 name), so the echo never wraps; a text longer than the
// default name holds matches nothing and the prompt comes back empty.
TEST_F(PurgeCommandTest, PromptTakesARowAndALongTextMatchesNothing) {
    dir.write_file("ABCDEFGH.TXT", "keep");
    start("old.txt");
    for (int i = 0; i < 7; ++i) host.type(kBackspace);
    const std::string sixty = std::string(56, 'a') + ".txt";
    host.type_text(sixty);
    host.type_text("x");  // a 61st
    host.type(kEnter);
    host.type_text("k");
    host.type(kEsc);
    EXPECT_EQ(purge(), Ending::Aborted);

    const Frame* refused = find_frame(frames(), 13, 0, " ERROR, file NOT found ");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text(12, 19), sixty + " ");
    EXPECT_EQ(std::string(program->state.default_name.data()), "");
    EXPECT_EQ(frames().back().text(12, 0), " Enter File Name > " + std::string(61, ' '));
    EXPECT_EQ(frames().back().cursor, (platform::CursorPosition{12, 19}));
    // The 61st keystroke, and the notice.
    EXPECT_EQ(host.bells(), 2);
    EXPECT_EQ(dir.read_file("ABCDEFGH.TXT"), "keep");
}

// 19 characters are what the default name holds: such a text is taken and,
// matching nothing, offered again; one more and it comes back empty.
TEST_F(PurgeCommandTest, ATextOfTheDefaultNamesCapacityIsKept) {
    struct Case {
        const char* typed;
        const char* offered_again;
    };
    const Case kCases[] = {
        {"nomatch.abcdefghijk", "NOMATCH.ABCDEFGHIJK"},
        {"nomatch.abcdefghijkl", ""},
    };
    dir.write_file("KEEP.TXT", "keep");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        reset_machine();
        start();
        type_line(c.typed);
        host.type_text("k");
        host.type(kEsc);
        EXPECT_EQ(purge(), Ending::Aborted);

        ASSERT_NE(find_frame(frames(), 13, 0, " ERROR, file NOT found "), nullptr);
        const std::string offered = c.offered_again;
        EXPECT_EQ(frames().back().text(12, 19, 21),
                  offered + std::string(21 - offered.size(), ' '));
        EXPECT_EQ(std::string(program->state.default_name.data()), offered);
    }
    EXPECT_EQ(dir.read_file("KEEP.TXT"), "keep");
}

// The refusals: a notice, any key, then the prompt again, pre-filled with
// the refused text upper-cased; Esc there ends the command.
TEST_F(PurgeCommandTest, PathAndUnmatchedPatternAreRefusedAndOfferedAgain) {
    struct Case {
        const char* typed;
        const char* offered;
        int notice_row;
        const char* notice;
    } const kCases[] = {
        {"sub\\x.txt", "SUB\\X.TXT", 14, "Path is NOT allowed "},
        {"sub/x.txt", "SUB/X.TXT", 14, "Path is NOT allowed "},
        {"c:x.txt", "C:X.TXT", 14, "Path is NOT allowed "},
        {"nothing.*", "NOTHING.*", 13, " ERROR, file NOT found "},
    };
    dir.write_file("X.TXT", "keep");
    dir.make_dir("SUB");
    dir.write_file("SUB/X.TXT", "keep");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        reset_machine();
        start();
        host.type_text(c.typed);
        host.type(kEnter);
        host.type_text("k");
        host.type(kEsc);
        EXPECT_EQ(purge(), Ending::Aborted);

        const int length = static_cast<int>(std::strlen(c.notice));
        const Frame* notice = find_frame(frames(), c.notice_row, 0, c.notice);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(c.notice_row, length, 14), " PRESS ANY KEY");
        EXPECT_TRUE(attribute_is(*notice, c.notice_row, 0, length - 1, 0x0C));
        EXPECT_EQ(host.bells(), 1);

        const Frame& again = frames().back();
        EXPECT_EQ(again.text(7, 0, 41), " Wild Cards can be part of the File Name ");
        const std::string offered = std::string(" Enter File Name > ") + c.offered + " ";
        EXPECT_EQ(again.text(12, 0, static_cast<int>(offered.size())), offered);
        EXPECT_EQ(again.text(c.notice_row, 0), std::string(80, ' ')) << "the notice is cleared";
        EXPECT_EQ(std::string(program->state.default_name.data()), c.offered);
    }
    EXPECT_EQ(dir.read_file("X.TXT"), "keep");
    EXPECT_EQ(dir.read_file("SUB/X.TXT"), "keep");
}

TEST_F(PurgeCommandTest, OnlyYesGoesOn) {
    struct Case {
        platform::Keystroke key;
        bool purged;
    } const kCases[] = {
        {platform::scan::ascii('y'), true},
        {platform::scan::ascii('Y'), true},
        {platform::scan::ascii('n'), false},
        {platform::scan::ascii('N'), false},
        {kEsc, false},
        {kEnter, false},
        {kF1, false},
        {kDown, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.key.character) << "/" << int(c.key.scan));
        dir.write_file("T.TMP", "data");
        reset_machine();
        start();
        host.type_text("t.tmp\r");
        host.type(c.key);
        EXPECT_EQ(purge(), Ending::Returned);

        const Frame& ask = frames().back();
        EXPECT_EQ(ask.text(15, 0, 42), " Are you sure?  Yes or Any other Key = No ");
        EXPECT_TRUE(attribute_is(ask, 15, 0, 7, 0x0E));
        EXPECT_TRUE(attribute_is(ask, 15, 8, 15, 0x8E));
        EXPECT_TRUE(attribute_is(ask, 15, 16, 16, 0x0F));
        EXPECT_TRUE(attribute_is(ask, 15, 17, 40, 0x0E));
        EXPECT_TRUE(attribute_is(ask, 15, 41, 41, 0x00));
        EXPECT_EQ(ask.cursor, (platform::CursorPosition{15, 41}));
        EXPECT_TRUE(ask.cursor_visible);

        EXPECT_EQ(std::filesystem::exists(dir / "T.TMP"), !c.purged);
        EXPECT_EQ(find_frame(host.paused, 12, 30, "STANDBY") != nullptr, c.purged);
        if (!c.purged) {
            EXPECT_EQ(screen_now().cells, ask.cells) << "nothing more is shown";
        }
    }
}

// Storage that keeps its placement out of sight is named two rows under the
// question, in 07h, cut to the row, and the row under it says that no lease
// sees another program's opens there; the question and its cursor stay as
// they are. A plain directory leaves the rows under the question blank.
TEST_F(PurgeCommandTest, FuseStorageIsNamedUnderTheQuestion) {
    struct Case {
        const char* label;
        bool fuse;
        const char* options;
        std::string row;
    } const kCases[] = {
        {"plain directory", false, "", ""},
        {"fuse", true, "", "The overwrite may not reach where fuse stores the data."},
        {"with its subtype", true, "subtype=bindfs",
         "The overwrite may not reach where fuse.bindfs stores the data."},
        {"a name too long for the row", true, "subtype=a-very-long-name-for-a-file-system-type",
         "The overwrite may not reach where fuse.a-very-long-name-for... stores the data."},
    };
    dir.make_dir("lower");
    dir.make_dir("mount");
    dir.write_file("lower/T.TMP", "data");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        std::optional<test_support::BindfsMount> mount;
        if (c.fuse) {
            mount.emplace(dir / "lower", dir / "mount", c.options);
            if (!mount->mounted()) GTEST_SKIP() << "no FUSE mount through bindfs here";
        }
        start("", (dir / (c.fuse ? "mount" : "lower")).string());
        host.type_text("t.tmp\rn");
        EXPECT_EQ(purge(), Ending::Returned);

        const Frame& ask = frames().back();
        EXPECT_EQ(ask.text(14, 0, 13), "1 file: T.TMP");
        EXPECT_EQ(ask.text(15, 0, 42), " Are you sure?  Yes or Any other Key = No ");
        EXPECT_EQ(ask.cursor, (platform::CursorPosition{15, 41}));
        const std::string blank(platform::TextScreen::kColumns, ' ');
        std::string row = c.row;
        row.resize(blank.size(), ' ');
        EXPECT_EQ(ask.text(16), blank);
        EXPECT_EQ(ask.text(17), row);
        if (!c.row.empty()) {
            EXPECT_TRUE(attribute_is(ask, 17, 0, static_cast<int>(c.row.size()) - 1, 0x07));
        }
        std::string lease_row =
            c.fuse ? "Not verified: on this storage another program's opens go unseen." : "";
        lease_row.resize(blank.size(), ' ');
        EXPECT_EQ(ask.text(18), lease_row);
        for (int r = 19; r < platform::TextScreen::kRows; ++r) EXPECT_EQ(ask.text(r), blank);
        // The mount goes with the case: nothing of the machine may hold it.
        reset_machine();
    }
    EXPECT_EQ(dir.read_file("lower/T.TMP"), "data");
}

// A user without CAP_LEASE gets no lease on another user's file: a row
// under the question says that another program's opens would go unseen.
TEST_F(PurgeCommandTest, AnotherUsersFileListedIsNotVerifiedUnderTheQuestion) {
    constexpr uid_t kUser = 65534;
    constexpr gid_t kUserGroup = 65534;
    struct Case {
        const char* label;
        uid_t owner;
        std::string row;
    } const kCases[] = {
        {"the user's own", kUser, ""},
        {"another user's", 0,
         "Not verified: for files not yours, another program's opens go unseen."},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
    // Open to the user, unlike the temporary directory above it.
    dir.make_dir("work");
    dir.chmod("work", 0755);
    dir.write_file("work/T.TMP", "data");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(::chown((dir / "work/T.TMP").c_str(), c.owner, c.owner), 0);
        start("", (dir / "work").string());
        host.type_text("t.tmp\rn");
        {
            const test_support::ActingUser user(kUser, kUserGroup);
            ASSERT_TRUE(user.acting());
            EXPECT_EQ(purge(), Ending::Returned);
        }
        const Frame& ask = frames().back();
        EXPECT_EQ(ask.text(15, 0, 14), " Are you sure?");
        std::string row = c.row;
        row.resize(platform::TextScreen::kColumns, ' ');
        EXPECT_EQ(ask.text(17), row);
        reset_machine();
    }
    EXPECT_EQ(dir.read_file("work/T.TMP"), "data");
}

TEST_F(PurgeCommandTest, RefusesInsideAWindowsDosBoxOnly) {
    struct Case {
        uint8_t dos_major;
        uint8_t windows_al;
        bool refused;
    } const kCases[] = {
        {7, 0x04, true},  {7, 0xFF, true},  {8, 0x03, true},  {7, 0x00, false},
        {7, 0x80, false}, {6, 0x04, false}, {5, 0x03, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.dos_major) << " " << int(c.windows_al));
        reset_machine();
        host.set_dos_major_version(c.dos_major);
        host.set_windows_answer(c.windows_al);
        start();
        host.type(kEsc);
        EXPECT_EQ(purge(), Ending::Aborted);

        const Frame& first = frames().front();
        if (c.refused) {
            const std::string message =
                "Sorry, you must be in real Dos mode in order to \"purge\" a file/s ";
            EXPECT_EQ(first.text(0, 0, static_cast<int>(message.size())), message);
            EXPECT_TRUE(attribute_is(first, 0, 0, static_cast<int>(message.size()) - 1, 0x0E));
            EXPECT_EQ(first.text(2, 0, 14), " PRESS ANY KEY");
            EXPECT_EQ(host.bells(), 1);
            EXPECT_EQ(frames().size(), 1u) << "any key, then the menu";
            EXPECT_EQ(find_frame(host.paused, 12, 30, "<<<<< ABORTED"), nullptr);
        } else {
            EXPECT_EQ(first.text(0, 0, 14), " Purge File/s ");
        }
    }
}

TEST_F(PurgeCommandTest, RefusalScreenIsClearedInTheMenusAttribute) {
    host.set_windows_answer(0x04);
    host.type_text("P");
    host.type_text("kX");
    start();
    run_main_loop();
    const Frame& refusal = frames()[1];
    EXPECT_EQ(refusal.text(0, 0, 5), "Sorry");
    EXPECT_TRUE(attribute_is(refusal, 1, 0, 79, 0x08));
    EXPECT_EQ(frames()[2].text(15, 24, 14), "Purge a file/s");
}

}  // namespace
}  // namespace purge_test
