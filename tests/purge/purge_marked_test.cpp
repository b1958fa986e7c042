// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dirlist/directory_list.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/bindfs_mount.h"

namespace purge_test {
namespace {

// What the main loop's next pass leaves of the list and its marks.
struct Probe {
    // The starting values match none that the tests expect (0, 1, 2 or 'A'), so a test whose Q
    // never ran fails instead of passing on defaults.
    uint16_t marked_count = 0xFFFF;
    uint16_t total_count = 0xFFFF;
    uint8_t first_list_byte = 0xFF;
};

// A test first queues its keys on the host, then runs the main loop with two extra commands: M
// fills and marks the list, and Q, typed after P has finished, copies what is left into seen. X
// ends the loop, so each key string must end with it.
class PurgeMarkedTest : public PurgeFixture {
  protected:
    // M: reads and sorts the directory as S does, and marks the named files.
    shell::Command mark(std::set<std::string> names) {
        // The names are captured by value because the command runs only when the loop reads M,
        // long after this call has returned.
        return {'M', [names](shell::Program& p) {
                    dirlist::scan_directory(p);
                    if (p.state.total_count > 1) dirlist::sort_directory(p.state);
                    // The list ends at a record whose first byte is zero, so an empty list ends
                    // the walk at once.
                    for (std::size_t offset = 0; p.state.list_buffer[offset] != 0;
                         offset += dirlist::dir_record::kBytes) {
                        const dirlist::DirRecord record =
                            dirlist::record_at(p.state.list_buffer, offset);
                        // Zero-filled, because it is read below as a C string that stops at the
                        // first zero byte.
                        std::array<char, dirlist::kNameExtBytes> name{};
                        dirlist::name_ext_form(record, name);
                        std::string listed = name.data();
                        // The form pads a short extension with blanks: "A.B  " becomes "A.B",
                        // which is how the tests write it. For a name of blanks alone, npos + 1 is
                        // 0 and the whole string goes.
                        listed.erase(listed.find_last_not_of(' ') + 1);
                        // The match is exact, and a name in the set that the directory lacks is
                        // passed over without an error.
                        if (names.count(listed) == 0) continue;
                        record[dirlist::dir_record::kFlags] |= dirlist::dir_record::kMarkedFlag;
                        // The count is kept apart from the flags, so both must change together or
                        // the list and its count disagree.
                        ++p.state.marked_count;
                    }
                }};
    }
    shell::Command probe() {
        return {'Q', [this](shell::Program& p) {
                    // A zero first byte is the list's end mark, so it tells an emptied list
                    // independently of the two counts.
                    seen = {p.state.marked_count, p.state.total_count, p.state.list_buffer[0]};
                }};
    }
    // Call this last: the keys must already be queued, since the loop reads them here and runs to
    // its end before this returns. A test that has to act between start() and the loop makes the
    // two calls itself.
    void run_marked(std::set<std::string> names) {
        start();
        run_main_loop({mark(std::move(names)), probe()});
    }

    Probe seen;
};

// Three of ten files are marked. Enter at the note accepts the marks without a file name, Y
// confirms, Q probes and X leaves the loop.
TEST_F(PurgeMarkedTest, EnterAtTheNotePurgesExactlyTheMarkedFiles) {
    for (int i = 0; i < 10; ++i)
        dir.write_file("F" + std::to_string(i) + ".DAT", file_contents(10, i));
    host.type_text("MP");
    host.type(kEnter);
    host.type_text("YQX");
    run_marked({"F2.DAT", "F5.DAT", "F7.DAT"});

    for (int i = 0; i < 10; ++i) {
        const std::string name = "F" + std::to_string(i) + ".DAT";
        if (i == 2 || i == 5 || i == 7) {
            EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        } else {
            // Comparing the bytes also catches an unmarked file that was overwritten but not
            // deleted.
            EXPECT_EQ(dir.read_file(name), file_contents(10, i)) << name;
        }
    }
    // The marks went with the files: the next pass emptied the list.
    EXPECT_EQ(seen.marked_count, 0);
    // Seven files still stand in the directory, so a total of 0 means that the list was dropped,
    // not merely shortened by the purged names.
    EXPECT_EQ(seen.total_count, 0);
    EXPECT_EQ(seen.first_list_byte, 0);

    const Frame* note =
        find_frame(frames(), 6, 0, " \"Marked\" filename/s detected in current directory ");
    ASSERT_NE(note, nullptr);
    // Both column bounds are inclusive: the text is 51 characters long and fills columns 0 to 50.
    EXPECT_TRUE(attribute_is(*note, 6, 0, 50, 0x20));
    const std::string line7 =
        "NOTE: If you want to enter a filename, \"Marked\" filename/s will be cleared.";
    EXPECT_EQ(note->text(7, 0, static_cast<int>(line7.size())), line7);
    EXPECT_TRUE(attribute_is(*note, 7, 0, static_cast<int>(line7.size()) - 1, 0x0E));
    EXPECT_EQ(note->text(8, 0, 72),
              "Press Enter ONLY to proceed with \"Marked\" filename/s or any other key to");
    EXPECT_TRUE(attribute_is(*note, 8, 0, 5, 0x0A));
    // Columns 6 to 10 are the word "Enter", which has its own attribute within the row.
    EXPECT_TRUE(attribute_is(*note, 8, 6, 10, 0x0F));
    EXPECT_TRUE(attribute_is(*note, 8, 11, 71, 0x0A));
    EXPECT_EQ(note->text(9, 0, 37), "enter a filename (Wild Card option). ");
    EXPECT_TRUE(attribute_is(*note, 9, 0, 36, 0x0A));
    // Row 9 holds 37 characters in columns 0 to 36, so the cursor stands right behind them.
    EXPECT_EQ(note->cursor, (platform::CursorPosition{9, 37}));
    EXPECT_TRUE(note->cursor_visible);
    EXPECT_NE(find_frame(frames(), 11, 0, " Are you sure?"), nullptr);
}

TEST_F(PurgeMarkedTest, MarkedFilesGoInListOrderUnderTheirNameExtForm) {
    // Read-only, so that each one's notice shows the order and the name used.
    for (const char* name : {"C.D", "A.B", "BB.TXT", "E.TXT"}) {
        // The file is written before its write bit is cleared, since a tester who is not root
        // could not write it afterwards.
        dir.write_file(name, "x");
        dir.chmod(name, 0444);
    }
    dir.write_file("Z.Y", "x");
    host.type_text("MP");
    host.type(kEnter);
    // Y confirms, and each k dismisses one notice: A.B, BB.TXT and C.D. Z.Y is writable and goes
    // without a notice, so no fourth k is queued.
    host.type_text("Ykkk");
    host.type_text("X");
    // The order in these braces has no effect, as a set sorts itself; the order under test is the
    // one that M's sort gives the list.
    run_marked({"C.D", "A.B", "BB.TXT", "Z.Y"});

    std::vector<std::string> noticed;
    for (const Frame& frame : frames()) {
        const std::string row = frame.text(2);
        const std::size_t end = row.find(" File Access Denied (Read Only) ");
        // What precedes the phrase is the quoted name. A notice found in two frames would be
        // entered twice and fail the comparison below.
        if (end != std::string::npos) noticed.push_back(row.substr(0, end));
    }
    EXPECT_EQ(noticed, (std::vector<std::string>{"\"A.B  \"", "\"BB.TXT\"", "\"C.D  \""}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Z.Y")) << "reached by its padded name";
    EXPECT_TRUE(std::filesystem::exists(dir / "E.TXT"));
}

// Row 10, between the note and the confirmation, tells what the marks reach.
TEST_F(PurgeMarkedTest, CountRowTellsWhatTheMarksReach) {
    // The marks are given as 8.3 names, which M compares, while the row shows the long names. In
    // the last case seven names are shown and 13 - 7 = 6 are only counted; that row is 78
    // characters long, and an eighth name would not fit in 80.
    struct Case {
        std::set<std::string> marked;
        std::string row;
    } const kCases[] = {
        {{"MEETIN~1.TXT"}, "1 file: Meeting minutes 2026.txt"},
        {{"A.B", "MEETIN~1.TXT"}, "2 files: A.B, Meeting minutes 2026.txt"},
        // The list's order: sorted by the 8.3 names, so the alias comes after A.B.
        {{"A.B", "CAF__~1.TXT", "MEETIN~1.TXT"},
         "3 files: A.B, caf\x82 ?.txt, Meeting minutes 2026.txt"},
        {{"A.B", "F01.TXT", "F02.TXT", "F03.TXT", "F04.TXT", "F05.TXT", "F06.TXT", "F07.TXT",
          "F08.TXT", "F09.TXT", "F10.TXT", "F11.TXT", "MEETIN~1.TXT"},
         "13 files: A.B, F01.TXT, F02.TXT, F03.TXT, F04.TXT, F05.TXT, F06.TXT and 6 more"},
    };
    dir.write_file("Meeting minutes 2026.txt", "x");
    // The UTF-8 bytes C3 A9 are an e with an acute accent, shown as the single code page byte
    // 0x82. The snowman, E2 98 83, has no place in the code page and is shown as "?".
    dir.write_file("caf\xC3\xA9 \xE2\x98\x83.txt", "x");
    dir.write_file("A.B", "y");
    for (int i = 1; i <= 11; ++i) {
        dir.write_file((i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT", "f");
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.row);
        reset_machine();
        host.type_text("MP");
        host.type(kEnter);
        // Declining with n leaves the files alone, so one set of files serves all the cases.
        host.type_text("nX");
        run_marked(c.marked);

        const Frame* ask = find_frame(frames(), 11, 0, " Are you sure?");
        ASSERT_NE(ask, nullptr);
        const int length = static_cast<int>(c.row.size());
        // The whole row is compared, so leftovers behind a shorter text would show.
        EXPECT_EQ(ask->text(10, 0), c.row + std::string(80 - length, ' '));
        EXPECT_TRUE(attribute_is(*ask, 10, 0, length - 1, 0x07));
        EXPECT_EQ(ask->text(9, 0, 37), "enter a filename (Wild Card option). ");
        EXPECT_EQ(ask->cursor, (platform::CursorPosition{11, 41}));
    }
}

// On FUSE storage the row that names it stands two rows under the question,
// clear of the count row above it; Y still purges the marked file.
TEST_F(PurgeMarkedTest, FuseStorageIsNamedUnderTheQuestion) {
    dir.make_dir("lower");
    dir.make_dir("mount");
    dir.write_file("lower/A.B", "a");
    dir.write_file("lower/C.D", "c");
    const test_support::BindfsMount mount(dir / "lower", dir / "mount");
    // The mount depends on the machine that runs the test, so its absence skips the test rather
    // than failing it.
    if (!mount.mounted()) GTEST_SKIP() << "no FUSE mount through bindfs here";
    host.type_text("MP");
    host.type(kEnter);
    host.type_text("YX");
    // The purge runs in the mounted directory, which run_marked cannot be told, so the test starts
    // the program itself.
    start("", (dir / "mount").string());
    run_main_loop({mark({"A.B"})});

    const Frame* ask = find_frame(frames(), 11, 0, " Are you sure?");
    ASSERT_NE(ask, nullptr);
    const std::string row = "The overwrite may not reach where fuse stores the data.";
    EXPECT_EQ(ask->text(10, 0, 11), "1 file: A.B");
    EXPECT_EQ(ask->text(12), std::string(80, ' '));
    EXPECT_EQ(ask->text(13), row + std::string(80 - row.size(), ' '));
    EXPECT_TRUE(attribute_is(*ask, 13, 0, static_cast<int>(row.size()) - 1, 0x07));
    EXPECT_EQ(ask->cursor, (platform::CursorPosition{11, 41}));
    // Checked in the lower directory, to show that the delete passed through the mount to the
    // stored file.
    EXPECT_FALSE(std::filesystem::exists(dir / "lower/A.B"));
    EXPECT_EQ(dir.read_file("lower/C.D"), "c");
    // The mount is a local that ends with this body, before the fixture does, so the machine that
    // ran in it is reset first.
    reset_machine();
}

// Nothing purged, nothing forgotten: the list and its marks reach the next command.
TEST_F(PurgeMarkedTest, MarksStayWhenNothingIsPurged) {
    // The keys follow M and P. Esc leaves at the note itself; Enter with n gets past the note and
    // declines at the question.
    struct Case {
        const char* label;
        std::vector<platform::Keystroke> keys;
        bool aborted_notice;
    } const kCases[] = {
        {"Esc at the note", {kEsc}, true},
        {"no at the confirmation", {kEnter, platform::scan::ascii('n')}, false},
    };
    dir.write_file("A.DAT", "x");
    dir.write_file("B.DAT", "y");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        host.type_text("MP");
        for (platform::Keystroke key : c.keys) host.type(key);
        host.type_text("QX");
        run_marked({"B.DAT"});

        // The aborted notice stands for a timed pause and waits for no key, so it is sought among
        // the paused frames. Its absence is checked as well as its presence.
        EXPECT_EQ(find_frame(host.paused, 12, 30, "<<<<< ABORTED >>>>>") != nullptr,
                  c.aborted_notice);
        EXPECT_EQ(seen.marked_count, 1);
        // Both entries remain, the unmarked A.DAT still first, so the list was neither emptied nor
        // cut to its marks.
        EXPECT_EQ(seen.total_count, 2);
        EXPECT_EQ(seen.first_list_byte, 'A');
        EXPECT_TRUE(std::filesystem::exists(dir / "B.DAT"));
    }
}

// A read or overwrite failure notice starts two rows below the text cursor
// that the screen before it left: the standby text when the files before
// went through silently, the row of "Proceeding..." after an access-denied
// notice.
TEST_F(PurgeMarkedTest, FailureNoticeFollowsTheScreenBeforeIt) {
    // A refused A.DAT is neither read nor written, so B.DAT makes call 1 there and call 2
    // otherwise. The row is the earlier text's row plus two: 12 + 2 = 14 under the standby text, 0
    // + 2 = 2 under "Proceeding...".
    struct Case {
        const char* label;
        bool first_read_only;
        platform::FileOp op;
        int nth_call;
        int row;
        const char* message;
    } const kCases[] = {
        {"overwrite failure after a purged file", false, platform::FileOp::Write, 2, 14,
         "Can't overwrite file "},
        {"read failure after a purged file", false, platform::FileOp::Read, 2, 14,
         "Error Reading file, "},
        {"read failure after an access-denied notice", true, platform::FileOp::Read, 1, 2,
         "Error Reading file, "},
        {"overwrite failure after an access-denied notice", true, platform::FileOp::Write, 1, 2,
         "Can't overwrite file "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
            // The case before may have purged A.DAT or left it read-only. Removing it first lets
            // the write below succeed, and removing a missing file is no error.
            std::filesystem::remove(dir / name);
            dir.write_file(name, file_contents(10, name[0]));
        }
        if (c.first_read_only) dir.chmod("A.DAT", 0444);
        host.type_text("MP");
        host.type(kEnter);
        host.type_text("Y");
        // This k answers the access-denied notice for A.DAT; the k queued next answers the failure
        // notice for B.DAT.
        if (c.first_read_only) host.type_text("k");
        host.type_text("kQX");
        start();
        // One read and one write a file: the nth call is the second file's.
        files->inject_fault(c.op, c.nth_call, platform::headless::FaultKind::Fail);
        run_main_loop({mark({"A.DAT", "B.DAT", "C.DAT"}), probe()});

        const std::string message = std::string(c.message) + "\"B.DAT\"";
        const Frame* notice = find_frame(frames(), c.row, 0, message);
        ASSERT_NE(notice, nullptr);
        const int name_at = static_cast<int>(std::strlen(c.message));
        EXPECT_TRUE(attribute_is(*notice, c.row, 0, name_at - 1, 0x0C));
        // The name with its quotes, "B.DAT", is 7 characters long, hence the end at name_at + 6.
        EXPECT_TRUE(attribute_is(*notice, c.row, name_at, name_at + 6, 0x0F));
        if (c.op == platform::FileOp::Read) {
            EXPECT_EQ(notice->text(c.row, name_at + 7, 14), " PRESS ANY KEY");
        } else {
            EXPECT_EQ(notice->text(c.row + 1, 0, 58),
                      "Not Read Only.  May be bad file? (aborting)  PRESS ANY KEY");
            // The sentence with the first blank behind it fills columns 0 to 43; the 14 characters
            // of the key prompt follow, which makes the 58 compared above.
            EXPECT_TRUE(attribute_is(*notice, c.row + 1, 0, 43, 0x0E));
        }
        if (c.first_read_only) {
            EXPECT_EQ(notice->text(0, 0, 40), "Proceeding with the next File/s (If)....");
            EXPECT_EQ(dir.read_file("A.DAT"), file_contents(10, 'A'));
        } else {
            EXPECT_EQ(notice->text(12, 30, 20), "STANDBY PLEASE......");
            EXPECT_FALSE(std::filesystem::exists(dir / "A.DAT"));
        }
        // The failed call must leave B.DAT as it was. Unlike a refusal, which goes on to the next
        // file, a failure ends the purge, so C.DAT stays too.
        EXPECT_EQ(dir.read_file("B.DAT"), file_contents(10, 'B'));
        EXPECT_EQ(dir.read_file("C.DAT"), file_contents(10, 'C')) << "not reached";
        EXPECT_EQ(find_frame(host.paused, 12, 21, "{{{{{{{"), nullptr);
        EXPECT_EQ(frames().back().text(15, 24, 14), "Purge a file/s");
    }
}

// The arrow and F1 stand for keys that carry no character: they too must lead to the pattern
// prompt, not count as Enter.
TEST_F(PurgeMarkedTest, AnyOtherKeyDropsTheMarksForThePattern) {
    struct Case {
        const char* label;
        platform::Keystroke key;
    } const kCases[] = {{"letter", platform::scan::ascii('a')}, {"arrow", kDown}, {"F1", kF1}};
    dir.write_file("A.DAT", "x");
    dir.write_file("B.DAT", "y");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        host.type_text("MP");
        host.type(c.key);
        host.type(kEsc);  // at the pattern prompt
        host.type_text("QX");
        run_marked({"A.DAT", "B.DAT"});

        const Frame* prompt = find_frame(frames(), 12, 0, " Enter File Name > ");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text(7, 0, 41), " Wild Cards can be part of the File Name ");
        EXPECT_EQ(prompt->text(6), std::string(80, ' ')) << "the note is gone";
        EXPECT_EQ(prompt->text(9, 0, 25), " \"*.DOC\" = All .DOC Files");
        EXPECT_EQ(seen.marked_count, 0);
        // The list goes together with its marks although nothing is purged, whereas Esc at the
        // note keeps both.
        EXPECT_EQ(seen.first_list_byte, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / "A.DAT"));
        EXPECT_TRUE(std::filesystem::exists(dir / "B.DAT"));
    }
}

}  // namespace
}  // namespace purge_test
