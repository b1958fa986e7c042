// SPDX-License-Identifier: GPL-3.0-or-later
// Several files in flight: each is finished and told in the order of the
// targets, as if one were purged after the other, whatever their commits do.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

using platform::FileOp;
using platform::RaceWindow;
using platform::headless::FaultKind;

constexpr std::size_t kSize = kBlock + 5;

class PurgeFlightTest : public PurgeFixture {
  protected:
    // The targets in the order that the purge opens them, and the record as
    // it stood when each was first looked at.
    void watch_opens() {
        files->set_race_hook([this](RaceWindow window, const std::string& name) {
            if (window == RaceWindow::BeforeDelete && on_delete) on_delete(name);
            if (window != RaceWindow::BeforeLook || std::ranges::count(m_opened, name) != 0) return;
            m_opened.push_back(name);
            m_record_at_open.push_back(host.record());
            if (on_open) on_open(m_opened.size(), name);
        });
    }

    // Called as the nth target (from 1) is first looked at, and as a name
    // is about to be deleted.
    std::function<void(std::size_t, const std::string&)> on_open;
    std::function<void(const std::string&)> on_delete;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_record_at_open;
};

// The first file is purged and in the record; the second's commit fails
// while the first is in flight, and its notice ends the command; the third
// is never opened.
TEST_F(PurgeFlightTest, ACommitFailingOnTheSecondFileEndsThePurgeAfterTheFirst) {
    const std::vector<std::string> names = {"A.TMP", "B.TMP", "C.TMP"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        dir.write_file(names[i], file_contents(kSize, static_cast<unsigned>(i + 1)));
    }
    start();
    watch_opens();
    files->inject_fault(FileOp::Commit, 2, FaultKind::Fail);
    type_line("?.TMP");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Aborted);

    ASSERT_EQ(m_opened.size(), 2u) << "the third file was begun";
    const std::string& first = m_opened[0];
    const std::string& second = m_opened[1];
    const std::string third = *std::ranges::find_if(
        names, [&](const std::string& n) { return n != first && n != second; });
    EXPECT_NE(m_record_at_open[1].find("interrupted while purging " + first + ", " + second),
              std::string::npos)
        << "the first was not in flight: " << m_record_at_open[1];

    EXPECT_FALSE(std::filesystem::exists(dir / first));
    EXPECT_EQ(dir.read_file(second), std::string(kSize, '0'));
    const auto seed = [&](const std::string& n) {
        return static_cast<unsigned>(std::ranges::find(names, n) - names.begin() + 1);
    };
    EXPECT_EQ(dir.read_file(third), file_contents(kSize, seed(third)));

    // The failure's notice stands where the first notice of the command would.
    const Frame* notice = find_frame(frames(), 14, 0, "Can't overwrite file \"" + second + "\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(16, 0, 20), "Input/output error. ");
    EXPECT_EQ(find_frame(host.paused, 12, 21, "{{{{{{{"), nullptr);
    const std::string record = std::regex_replace(
        host.record(), std::regex("; (not verified|the journal may)[^;\n]*"), "");
    EXPECT_EQ(record,
              record_start() + "purged 1 file: " + first + "; not purged 1 file: " + second +
                  " (failed, left in place: input/output error); 1 file not " + "reached\n");
    EXPECT_EQ(host.interruption_note(), "");
}

// The first file's commit answers late, while the second is refused: the
// second's notice comes only after the first file is finished and told.
TEST_F(PurgeFlightTest, ALaterFilesNoticeWaitsForTheSlowCommitBeforeIt) {
    dir.write_file("A.TMP", file_contents(kSize, 1));
    dir.write_file("B.TMP", file_contents(kSize, 2));
    start();
    watch_opens();
    files->inject_fault(FileOp::Commit, 1, FaultKind::Slow);
    // The second turns read-only as it is looked at; the first gets a
    // second name as its name is deleted.
    on_open = [&](std::size_t nth, const std::string& name) {
        if (nth == 2) ::chmod((dir / name).c_str(), 0444);
    };
    std::string record_at_first_delete;
    on_delete = [&](const std::string& name) {
        if (name == m_opened[0] && !std::filesystem::exists(dir / "SECOND.LNK")) {
            record_at_first_delete = host.record();
            std::filesystem::create_hard_link(dir / name, dir / "SECOND.LNK");
        }
    };
    type_line("?.TMP");
    host.type_text("Ykk");
    EXPECT_EQ(purge(), Ending::Returned);

    ASSERT_EQ(m_opened.size(), 2u);
    const std::string& first = m_opened[0];
    const std::string& second = m_opened[1];
    EXPECT_NE(m_record_at_open[1].find("interrupted while purging " + first + ", " + second),
              std::string::npos)
        << "the first was not in flight: " << m_record_at_open[1];
    // Refused, the second waits untouched for its turn: a signal meanwhile
    // must not say that it was being purged.
    EXPECT_EQ(record_at_first_delete.find(second), std::string::npos) << record_at_first_delete;
    EXPECT_NE(record_at_first_delete.find("1 file not reached"), std::string::npos)
        << record_at_first_delete;
    const Frame* first_notice =
        find_frame(frames(), 14, 0,
                   "\"" + first + "\" Overwritten and its name deleted, but it was given another");
    const Frame* second_notice =
        find_frame(frames(), 2, 0, "\"" + second + "\" File Access Denied (Read Only) ");
    ASSERT_NE(first_notice, nullptr);
    ASSERT_NE(second_notice, nullptr);
    EXPECT_LT(first_notice, second_notice) << "the second file's notice came first";

    EXPECT_EQ(dir.read_file("SECOND.LNK"), std::string(kSize, '0'));
    EXPECT_EQ(dir.read_file(second), file_contents(kSize, second == "A.TMP" ? 1 : 2));
    ::chmod((dir / second).c_str(), 0644);
    std::filesystem::remove(dir / "SECOND.LNK");
}

// A failure found only as the first file is finished (it outgrows three
// rounds), while the second is overwritten and its commit under way: the
// second is closed as it stands, not deleted, and the record says so.
TEST_F(PurgeFlightTest, AFailureFoundAtTheFirstFilesFinishLeavesTheSecondOverwritten) {
    dir.write_file("A.TMP", file_contents(kSize, 1));
    dir.write_file("B.TMP", file_contents(kSize, 2));
    start();
    watch_opens();
    // The commits: the first file's, the second's, then the first's two rounds more.
    for (const int commit : {1, 3, 4}) files->inject_fault(FileOp::Commit, commit, FaultKind::Grow);
    type_line("?.TMP");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Aborted);

    ASSERT_EQ(m_opened.size(), 2u);
    const std::string& first = m_opened[0];
    const std::string& second = m_opened[1];
    const Frame* notice = find_frame(frames(), 14, 0, "Can't overwrite file \"" + first + "\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(16, 0, 28), "It is in use, still growing.");
    EXPECT_EQ(find_frame(frames(), 14, 0, "Can't overwrite file \"" + second + "\""), nullptr);
    EXPECT_EQ(dir.read_file(second), std::string(kSize, '0'));
    EXPECT_EQ(dir.read_file(first).substr(0, kSize), std::string(kSize, '0'));
    EXPECT_EQ(host.record(), record_start() + "purged 0 files; not purged 2 files: " + first +
                                 " (failed, left in place), " + second +
                                 " (overwritten, not deleted: the failure of a file before it "
                                 "ended the purge)\n");
    // The second's descriptor stays with its commit until that ends.
    EXPECT_EQ(open_descriptors_to((dir / first).string()), 0);
}

}  // namespace
}  // namespace purge_test
