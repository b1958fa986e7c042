// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/bindfs_mount.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_checksum.h"

// The real klento in a real terminal: "Are you sure?" is answered only by a
// key typed once it shows, nothing is answered on a terminal that cannot
// show the screen, and storage that hides where it puts the data says so.
namespace {

constexpr std::string_view kQuestion = " Are you sure?  Yes or Any other Key = No";
// Long enough for a key that was typed to have been read and answered.
constexpr auto kSettle = std::chrono::milliseconds(500);

void reach_menu(e2e::TmuxSession& session) {
    ASSERT_TRUE(session.wait_for_text("Purge a file/s"));
}

// Marks the first file of the sorted list and goes back to the menu.
void mark_first_file(e2e::TmuxSession& session) {
    session.type("s");
    ASSERT_TRUE(session.wait_for_text("Select Bar at file number: 1\n"));
    session.type("m");
    ASSERT_TRUE(session.wait_for_text("\"Marked\" files: 1\n"));
    session.press({"Escape"});
    reach_menu(session);
}

struct Mode {
    const char* label;
    bool marked;
    // Typed in one go at the menu: P, the choice of targets and Y.
    std::string paste;
    int question_row;
};
const Mode kModes[] = {
    {"pattern", false, "p*.*\ry", 15},
    {"marked", true, "p\ry", 11},
};

void write_files(const test_support::TempDir& dir, const std::filesystem::path& where) {
    for (const char* name : {"A.DAT", "B.DAT", "C.TMP"}) {
        dir.write_file((where / name).string(), std::string(3000, name[0]));
    }
}

test_support::TreeChecksum written_files(const test_support::TempDir& dir) {
    write_files(dir, "");
    return test_support::tree_checksum(dir.path());
}

// klento at its menu in a directory of three files, the first of them
// marked in marked mode.
struct AtTheMenu {
    test_support::TempDir dir;
    const test_support::TreeChecksum before = written_files(dir);
    e2e::TmuxSession session{{KLENTO_PATH}, dir.path()};

    explicit AtTheMenu(const Mode& mode) {
        reach_menu(session);
        if (mode.marked) mark_first_file(session);
    }
};

TEST(AnswerUnseen, AYesTypedBeforeTheQuestionShowsAnswersNothing) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.label);
        AtTheMenu run(mode);
        const test_support::TempDir& dir = run.dir;
        const test_support::TreeChecksum& before = run.before;
        e2e::TmuxSession& session = run.session;
        session.type(mode.paste);
        ASSERT_TRUE(session.wait_for_text(kQuestion));
        std::this_thread::sleep_for(kSettle);
        EXPECT_EQ(session.rows()[mode.question_row].find(kQuestion), 0u) << session.screen();
        EXPECT_EQ(test_support::tree_checksum(dir.path()), before) << "the question still waits";
        EXPECT_EQ(session.screen().find("The overwrite may not reach"), std::string::npos);

        session.type("y");
        reach_menu(session);
        session.type("x");
        EXPECT_EQ(session.wait_for_exit(), 0);
        test_support::TreeChecksum expected = before;
        if (mode.marked) {
            expected.erase("A.DAT");
        } else {
            expected.clear();
        }
        EXPECT_EQ(test_support::tree_checksum(dir.path()), expected);
    }
}

// However long the paste, and whether or not the terminal marks it as one:
// the flush before the question reads it all, and the Yes keys of its tail
// answer nothing.
TEST(AnswerUnseen, APasteOfTwentyThousandYesKeysAnswersNothing) {
    using PasteMarks = e2e::TmuxSession::PasteMarks;
    for (const Mode& mode : kModes) {
        for (PasteMarks marks : {PasteMarks::Plain, PasteMarks::Bracketed}) {
            SCOPED_TRACE(std::string(mode.label) +
                         (marks == PasteMarks::Plain ? ", plain" : ", bracketed"));
            AtTheMenu run(mode);
            const test_support::TempDir& dir = run.dir;
            const test_support::TreeChecksum& before = run.before;
            e2e::TmuxSession& session = run.session;
            session.paste(mode.paste + std::string(20000, 'y'), marks);
            ASSERT_TRUE(session.wait_for_text(kQuestion));
            // Long past the paste's last byte.
            std::this_thread::sleep_for(4 * kSettle);
            EXPECT_EQ(session.rows()[mode.question_row].find(kQuestion), 0u) << session.screen();
            EXPECT_EQ(test_support::tree_checksum(dir.path()), before);

            session.answer("n");
            reach_menu(session);
            session.type("x");
            EXPECT_EQ(session.wait_for_exit(), 0);
            EXPECT_EQ(test_support::tree_checksum(dir.path()), before);
        }
    }
}

TEST(AnswerUnseen, AStandardOutputThatCannotBeWrittenEndsTheProgramAtOnce) {
    test_support::TempDir dir;
    write_files(dir, "");
    const test_support::TreeChecksum before = test_support::tree_checksum(dir.path());

    e2e::TmuxSession session({"sh", "-c", "exec \"$0\" 1<\"$(tty)\"", KLENTO_PATH}, dir.path());
    EXPECT_EQ(session.wait_for_exit(), 1);
    ASSERT_TRUE(session.wait_for_text(e2e::TmuxSession::kAfterLine));
    const std::vector<std::string> rows = session.rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], e2e::TmuxSession::kBeforeLine);
    EXPECT_EQ(rows[1],
              "klento: the terminal on standard output cannot be written: Bad file descriptor");
    EXPECT_EQ(rows[2], e2e::TmuxSession::kAfterLine);
    EXPECT_EQ(session.modes_after(), session.modes_before());
    EXPECT_EQ(test_support::tree_checksum(dir.path()), before);
}

// Standard output on a terminal of its own, closed under the program: the
// next key ends it, and the keys after that reach the shell, not a purge.
TEST(AnswerUnseen, ATerminalThatCanNoLongerBeWrittenEndsTheProgramAtTheNextKey) {
    test_support::TempDir dir;
    write_files(dir, "");
    const test_support::TreeChecksum before = test_support::tree_checksum(dir.path());

    e2e::TmuxSession session(e2e::TmuxSession::InteractiveShell{}, dir.path());
    ASSERT_TRUE(session.wait_for_text("$"));
    const std::string spare = session.open_spare_terminal();
    session.type(std::string(KLENTO_PATH) + " >" + spare + "; echo \"status=$?\"\r");
    ASSERT_TRUE(session.wait_until(
        [&](const std::string&) {
            return session.spare_screen().find("Purge a file/s") != std::string::npos;
        },
        "the menu on the spare terminal"));
    session.close_spare_terminal();
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("status=1"));
    session.type("C.TMP\r");
    EXPECT_TRUE(session.wait_for_text("C.TMP: command not found"));
    EXPECT_EQ(test_support::tree_checksum(dir.path()), before);
}

TEST(AnswerUnseen, FuseStorageIsNamedBelowTheQuestionAndStillPurged) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.label);
        test_support::TempDir dir;
        dir.make_dir("lower");
        dir.make_dir("mount");
        write_files(dir, "lower");
        const test_support::BindfsMount mount(dir / "lower", dir / "mount");
        if (!mount.mounted()) GTEST_SKIP() << "no FUSE mount through bindfs here";

        {
            e2e::TmuxSession session({KLENTO_PATH}, dir / "mount");
            reach_menu(session);
            if (mode.marked) mark_first_file(session);
            session.type("p");
            if (mode.marked) {
                ASSERT_TRUE(session.wait_for_text("\"Marked\" filename/s detected"));
                session.press({"Enter"});
            } else {
                ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
                session.type("A.DAT\r");
            }
            ASSERT_TRUE(session.wait_for_text(kQuestion));
            const std::vector<std::string> rows = session.rows();
            ASSERT_GT(rows.size(), static_cast<std::size_t>(mode.question_row + 2));
            EXPECT_EQ(rows[mode.question_row - 1], "1 file: A.DAT");
            EXPECT_EQ(rows[mode.question_row].find(kQuestion), 0u);
            EXPECT_EQ(rows[mode.question_row + 1], "");
            EXPECT_EQ(rows[mode.question_row + 2],
                      "The overwrite may not reach where fuse stores the data.");
            // In 07h, as the count row.
            const e2e::Cell note = session.cell(mode.question_row + 2, 0);
            const e2e::Cell count = session.cell(mode.question_row - 1, 0);
            EXPECT_EQ(note.foreground, count.foreground);
            EXPECT_EQ(note.background, count.background);
            EXPECT_EQ(note.bold, count.bold);
            EXPECT_EQ(session.cursor().row, mode.question_row)
                << "the cursor stays at the question";

            session.answer("y");
            reach_menu(session);
            session.type("x");
            EXPECT_EQ(session.wait_for_exit(), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "lower/A.DAT"));
        EXPECT_TRUE(std::filesystem::exists(dir / "lower/B.DAT"));
    }
}

}  // namespace
