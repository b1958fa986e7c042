// SPDX-License-Identifier: GPL-3.0-or-later
// What a purge tells of its outcome: the completion's row when some targets
// remain, the record of each purge that the host keeps for the normal
// screen, and the note that an interruption would leave on standard error.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

// The record without what reading the disk back and clearing the journal
// said, which depends on the machine's storage (purge_proof_test.cpp).
std::string without_proof(const std::string& record) {
    static const std::regex kProof(
        "; (not verified|verified on the disk|names cleared|the journal may)[^;\n]*");
    return std::regex_replace(record, kProof, "");
}

class PurgeRecordTest : public PurgeFixture {
  protected:
    // "klento: in DIR " for the directory of the run.
    std::string line_start() const { return record_start(); }

    // P at the menu with the name in place of the last one, then the answer.
    void purge_at_menu(std::string_view name, std::string_view answer) {
        host.type_text("P");
        for (std::size_t i = 0; i < m_default_length; ++i) host.type(kBackspace);
        type_line(name);
        host.type_text(answer);
        m_default_length = name.size();
    }

    // The lines of the record, without their line ends.
    std::vector<std::string> record_lines() const {
        std::vector<std::string> lines;
        const std::string record = without_proof(host.record());
        std::size_t at = 0;
        while (at < record.size()) {
            const std::size_t end = record.find('\n', at);
            EXPECT_NE(end, std::string::npos) << "every line ends";
            if (end == std::string::npos) break;
            lines.push_back(record.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

  private:
    std::size_t m_default_length = 0;
};

TEST_F(PurgeRecordTest, CompletionSaysHowManyOfTheTargetsWerePurged) {
    struct Case {
        const char* label;
        bool second_refused;
        std::string row;  // "" for a blank row
    } const kCases[] = {
        {"one refused", true, "1 of 2 files purged; the notices named the others."},
        {"all purged", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        dir.write_file("A.TMP", "purge me");
        dir.write_file("B.TMP", "and me");
        if (c.second_refused) dir.chmod("B.TMP", 0);
        start();
        type_line("?.TMP");
        host.type_text(c.second_refused ? "Yk" : "Y");
        EXPECT_EQ(purge(), Ending::Returned);

        const Frame* done =
            find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}");
        ASSERT_NE(done, nullptr);
        if (c.row.empty()) {
            EXPECT_EQ(done->text(14), std::string(80, ' '));
        } else {
            const int column = (80 - static_cast<int>(c.row.size())) / 2;
            EXPECT_EQ(done->text(14, column, static_cast<int>(c.row.size())), c.row);
            EXPECT_TRUE(
                attribute_is(*done, 14, column, column + static_cast<int>(c.row.size()) - 1, 0x07));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "A.TMP"));
        EXPECT_EQ(std::filesystem::exists(dir / "B.TMP"), c.second_refused);
        std::filesystem::remove(dir / "B.TMP");
    }
}

// One line for each purge that reached its targets, none for one answered No.
TEST_F(PurgeRecordTest, EachPurgeLeavesOneLineOfWhatItDidAndDidNot) {
    dir.write_file("A.TMP", "purge me");
    dir.write_file("notes of today.tmp", "and me");
    dir.write_file("LOCKED.TMP", "keep me");
    dir.chmod("LOCKED.TMP", 0444);
    start();
    purge_at_menu("A.TMP", "Y");
    purge_at_menu("NOTESO~1.TMP", "N");
    purge_at_menu("NOTESO~1.TMP", "Y");
    purge_at_menu("LOCKED.TMP", "Yk");
    host.type_text("X");
    run_main_loop();

    const std::string start = line_start();
    EXPECT_EQ(record_lines(),
              (std::vector<std::string>{
                  start + "purged 1 file: A.TMP",
                  start + "purged 1 file: NOTESO~1.TMP (notes of today.tmp)",
                  start + "purged 0 files; not purged 1 file: LOCKED.TMP (read-only)",
              }));
    EXPECT_EQ(host.interruption_note(), "");
}

// Ten names at most of each kind; a failure that ends the purge names the
// file that failed and counts those that the purge never reached.
TEST_F(PurgeRecordTest, LongListsAreCountedAndAFailureLeavesTheRestUnreached) {
    struct Case {
        const char* label;
        int files;
        int failing_read;  // 0: none
        std::string pattern;
    } const kCases[] = {
        {"twelve purged", 12, 0, R"(purged 12 files: (Q\d\d\.DAT, ){9}Q\d\d\.DAT and 2 more)"},
        {"the second of five fails", 5, 2,
         R"(purged 1 file: Q\d\d\.DAT; not purged 1 file: Q\d\d\.DAT \(failed, left in place[^)]*\); 3 files not reached)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        test_support::TempDir case_dir;
        for (int i = 1; i <= c.files; ++i) {
            case_dir.write_file("Q" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".DAT",
                                file_contents(100, i));
        }
        start("", case_dir.path().string());
        if (c.failing_read != 0) files->inject_fault(FileOp::Read, c.failing_read, FaultKind::Fail);
        type_line("Q*.DAT");
        host.type_text("Yk");
        purge();

        const std::vector<std::string> lines = record_lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string start = line_start();
        ASSERT_EQ(lines[0].substr(0, start.size()), start);
        EXPECT_TRUE(std::regex_match(lines[0].substr(start.size()), std::regex(c.pattern)))
            << lines[0];
        EXPECT_EQ(host.interruption_note(), "") << "no purge is under way";
    }
}

// While a file is overwritten, the note says how far it has gone, for a
// signal that would end the program then; the record names the file begun.
TEST_F(PurgeRecordTest, TheInterruptionNoteFollowsTheOverwrite) {
    dir.write_file("A.TMP", "purged first");
    dir.write_file("big file.tmp", file_contents(3 * kBlock));
    start();
    std::set<std::string> notes;
    std::set<std::string> records;
    host.on_busy = [&](platform::KeyQueue&) {
        if (host.interruption_note().empty()) return;
        notes.insert(host.interruption_note());
        records.insert(without_proof(host.record()));
    };
    purge_at_menu("A.TMP", "Y");
    purge_at_menu("BIGFIL~1.TMP", "Y");
    host.type_text("X");
    run_main_loop();

    const std::string small = "klento: interrupted while purging \"A.TMP\": ";
    const std::string big = "klento: interrupted while purging \"BIGFIL~1.TMP\" (big file.tmp): ";
    const std::string end = " overwritten, not deleted\n";
    EXPECT_EQ(notes, (std::set<std::string>{
                         small + "0 bytes of 12 bytes" + end,
                         small + "12 bytes of 12 bytes" + end,
                         big + "0 bytes of 96 KiB" + end,
                         big + "32 KiB of 96 KiB" + end,
                         big + "64 KiB of 96 KiB" + end,
                         big + "96 KiB of 96 KiB" + end,
                     }));
    const std::string first = line_start() + "purged 1 file: A.TMP\n";
    EXPECT_EQ(records, (std::set<std::string>{
                           line_start() + "purged 0 files; interrupted while purging A.TMP\n",
                           first + line_start() +
                               "purged 0 files; interrupted while purging BIGFIL~1.TMP (big "
                               "file.tmp)\n",
                       }));
    EXPECT_EQ(host.interruption_note(), "");
    EXPECT_EQ(record_lines().back(), line_start() + "purged 1 file: BIGFIL~1.TMP (big file.tmp)");
}

// The note never says more is overwritten than is: its sizes are rounded
// down, to a tenth below ten units and to whole units above.
TEST_F(PurgeRecordTest, TheNoteRoundsItsSizesDown) {
    struct Case {
        std::size_t size;
        std::set<std::string> amounts;  // "done of total"
    };
    const Case kCases[] = {
        {1535, {"0 bytes of 1.4 KiB", "1.4 KiB of 1.4 KiB"}},
        {3 * kBlock + 1023,
         {"0 bytes of 96 KiB", "32 KiB of 96 KiB", "64 KiB of 96 KiB", "96 KiB of 96 KiB"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        reset_machine();
        dir.write_file("A.TMP", file_contents(c.size));
        start();
        std::set<std::string> amounts;
        host.on_busy = [&](platform::KeyQueue&) {
            static const std::regex kAmount(R"(": (.*) overwritten, not deleted\n$)");
            std::smatch match;
            if (std::regex_search(host.interruption_note(), match, kAmount))
                amounts.insert(match[1].str());
        };
        type_line("A.TMP");
        host.type_text("Y");
        EXPECT_EQ(purge(), Ending::Returned);
        EXPECT_EQ(amounts, c.amounts);
    }
}

TEST_F(PurgeRecordTest, TheNoteCountsTheFilesPurgedBeforeIt) {
    dir.write_file("A.TMP", "1");
    dir.write_file("B.TMP", "2");
    dir.write_file("C.TMP", file_contents(kBlock));
    start();
    std::set<std::string> notes;
    host.on_busy = [&](platform::KeyQueue&) {
        if (!host.interruption_note().empty()) notes.insert(host.interruption_note());
    };
    type_line("?.TMP");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    // Each file's note, by how many it says were purged before it.
    const std::regex counted(R"(; (\d) files? (was|were) purged before it\n$)");
    std::set<std::string> before;
    for (const std::string& note : notes) {
        std::smatch match;
        before.insert(std::regex_search(note, match, counted) ? match[1].str() : "0");
    }
    EXPECT_EQ(before, (std::set<std::string>{"0", "1", "2"}));
}

}  // namespace
}  // namespace purge_test
