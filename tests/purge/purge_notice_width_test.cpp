// SPDX-License-Identifier: GPL-3.0-or-later
// Every screen of the purge keeps its text inside the row: nothing reaches
// the last column, where a character would wrap onto the next row, and no
// key prompt is split over two rows.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos/dos_files.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/other_process.h"

namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

class PurgeNoticeWidthTest : public PurgeFixture {};

// Each case lays out a fresh directory, starts the program, arms a fault or handler, queues the
// keys and runs one purge. Every screen recorded on the way is then checked, whichever notice it
// holds.
TEST_F(PurgeNoticeWidthTest, NoNoticeReachesTheLastColumn) {
    struct Case {
        const char* label;
        std::function<bool(const test_support::TempDir&)> lay_out;  // false: not possible here
        // Called after start(), since it works on the file layer of the program just started.
        std::function<void(PurgeHost&, platform::headless::FaultyDosFiles&)> arm;
        // The line for the file name prompt; nullptr where the purge refuses before it asks for a
        // name.
        const char* typed;
        // Typed key by key after that line, with \x1B standing for Esc.
        const char* then;
        const char* shown;  // a text that the case's notice holds
        // A directory to run in, made append-only once the overwrite has begun.
        const char* append_only = nullptr;
    };
    // This and opener live outside the table because its handlers hold references to them; the
    // loop gives them each case's values.
    std::filesystem::path run_in;
    std::optional<test_support::OpenerElsewhere> opener;
    const auto one_file = [](const test_support::TempDir& d) {
        d.write_file("T.DAT", file_contents(3 * kBlock));
        return true;
    };
    const auto nothing = [](PurgeHost&, platform::headless::FaultyDosFiles&) {};
    const auto fault = [](FileOp op, int nth, FaultKind kind) {
        // Captured by copy, since the returned function is called long after these parameters are
        // gone.
        return [=](PurgeHost&, platform::headless::FaultyDosFiles& f) {
            f.inject_fault(op, nth, kind);
        };
    };
    const Case kCases[] = {
        {"the longest reason of a refusal",
         [](const test_support::TempDir& d) {
             d.write_file("T.DAT", "linked");
             std::filesystem::create_hard_link(d / "T.DAT", d / "OTHER.LNK");
             return true;
         },
         nothing, "T.DAT", "Yk", "It has other names"},
        {"the longest reason of a delete that failed",
         [](const test_support::TempDir& d) {
             d.make_dir("work");
             d.write_file("work/T.DAT", "x");
             return true;
         },
         nothing, "T.DAT", "Yk", "Overwritten, but NOT deleted", "work"},
        {"another program opening the file meanwhile", one_file,
         [&opener, &run_in](PurgeHost& h, platform::headless::FaultyDosFiles&) {
             // The handler is called again and again during the overwrite; the check on opener
             // starts the other program only once.
             h.on_busy = [&opener, &run_in](platform::KeyQueue&) {
                 if (!opener) opener.emplace(run_in / "T.DAT");
             };
         },
         "T.DAT", "Yk", "another program opened it"},
        {"a read failure", one_file, fault(FileOp::Read, 2, FaultKind::Fail), "T.DAT", "Yk",
         "Error Reading file"},
        {"an overwrite failure", one_file, fault(FileOp::Write, 1, FaultKind::Fail), "T.DAT", "Yk",
         "Can't overwrite file"},
        {"a file still growing", one_file,
         [](PurgeHost&, platform::headless::FaultyDosFiles& f) {
             // The purge gives up after three rounds, so the file must grow at all three commits.
             for (int commit = 1; commit <= 3; ++commit) {
                 f.inject_fault(FileOp::Commit, commit, FaultKind::Grow);
             }
         },
         "T.DAT", "Yk", "still growing"},
        {"the progress row", one_file,
         [](PurgeHost& h, platform::headless::FaultyDosFiles&) {
             // Time moves on 10 ticks at each busy call so that the progress row comes up, and
             // record_busy keeps those frames for the check. The 98,304 bytes are the size of the
             // three-block file.
             h.set_ticks_per_busy_call(10);
             h.record_busy = true;
         },
         "T.DAT", "Y", "98,304 bytes"},
        {"the completion with its row",
         [](const test_support::TempDir& d) {
             d.write_file("A.TMP", "a");
             d.write_file("B.TMP", "b");
             // With no rights left B.TMP is refused, and the k answers its notice; A.TMP alone is
             // purged, hence 1 of 2.
             d.chmod("B.TMP", 0);
             return true;
         },
         nothing, "?.TMP", "Yk", "1 of 2 files purged"},
        {"the files left past the target list",
         [](const test_support::TempDir& d) {
             // The target list holds 5040 of these names, so 60 of the 5100 are left over for the
             // notice.
             for (int i = 1; i <= 5100; ++i) {
                 char name[16];
                 std::snprintf(name, sizeof name, "F%07d.TXT", i);
                 d.write_file(name, "");
             }
             return true;
         },
         nothing, "*.TXT", "Yk", "were left untouched"},
        {"names that fill the confirmation's row",
         [](const test_support::TempDir& d) {
             // Thirty long names cannot all fit in one row, which forces the shortened form ending
             // in a count.
             for (int i = 0; i < 30; ++i)
                 d.write_file("a rather long name " + std::to_string(i), "");
             return true;
         },
         nothing, "A*", "n", "and "},
        {"a path", one_file, nothing, "SUB\\T.DAT", "k\x1B", "Path is NOT allowed"},
        {"a Linux name not found",
         [](const test_support::TempDir& d) {
             d.write_file("Meeting minutes 2026.txt", "");
             return true;
         },
         nothing, "Meeting minutes 2026.txt", "k\x1B", "Its 8.3 name is"},
        {"the refusal in a DOS box", one_file,
         [](PurgeHost& h, platform::headless::FaultyDosFiles&) { h.set_windows_answer(0x04); },
         nullptr, "k", "real Dos mode"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Ends the other program of an earlier case, and lets the handler above start a new one.
        opener.reset();
        reset_machine();
        std::optional<test_support::TempDir> case_dir;
        case_dir.emplace();
        // A case that cannot be laid out on this machine is passed over, and the others still run.
        if (!c.lay_out(*case_dir)) continue;
        run_in = case_dir->path();
        // Declared after case_dir and so destroyed before it: the append-only flag must be off
        // before the directory can be emptied and removed.
        std::optional<ChattrUndo> undo;
        if (c.append_only != nullptr) {
            run_in /= c.append_only;
            // Clearing a flag that is not set changes nothing, but it shows whether flags can be
            // changed here at all.
            if (!chattr(run_in, "-a")) continue;
            undo.emplace(run_in, "-a");
            host.on_busy = [&run_in, made = false](platform::KeyQueue&) mutable {
                // The flag is set only once the overwrite runs, because the checks before the
                // first write would refuse such a directory. A failed attempt is repeated at the
                // next busy call.
                if (!made) made = chattr(run_in, "+a");
            };
        }
        start("", run_in.string());
        // A case's arm may set on_busy too; the append-only case arms nothing, so the handler set
        // above stays in place.
        c.arm(host, *files);
        if (c.typed != nullptr) type_line(c.typed);
        for (const char* key = c.then; *key != '\0'; ++key) {
            if (*key == '\x1B') {
                host.type(kEsc);
            } else {
                host.type_text(std::string(1, *key));
            }
        }
        purge();

        // The screens come from three records: waits for a key, timed pauses, and the busy calls
        // during the overwrite. A notice may stand in just one of them.
        std::vector<Frame> screens = host.frames();
        screens.insert(screens.end(), host.paused.begin(), host.paused.end());
        screens.insert(screens.end(), host.busy_frames.begin(), host.busy_frames.end());
        bool shown = false;
        for (const Frame& frame : screens) {
            for (int row = 0; row < 25; ++row) {
                const std::string text = frame.text(row);
                shown = shown || text.find(c.shown) != std::string::npos;
                // A row has 80 columns, so position 79 is the last one, and it must be blank.
                EXPECT_EQ(text.substr(79), " ") << "row " << row << ":\n" << text;
                // A wrapped key prompt could leave a blank in the last column.
                if (text.find("PRESS") != std::string::npos) {
                    // A row that holds "PRESS" must hold the whole prompt, so one broken off after
                    // "PRESS ANY" fails here.
                    EXPECT_NE(text.find(" PRESS ANY KEY"), std::string::npos)
                        << "row " << row << ":\n"
                        << text;
                }
            }
        }
        // Without this a case whose notice never came up would pass, having checked only other
        // screens.
        EXPECT_TRUE(shown) << "the notice of the case never stood";
    }
}

}  // namespace
}  // namespace purge_test
