// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <string>

#include "tests/purge/purge_fixture.h"

// A file that takes more than about a second shows how far its purge has
// gone, two rows under the standby text, where a notice would begin, and
// gives way to the notice.
namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

constexpr std::size_t kBlocks = 64;
constexpr int kProgressRow = 14;

class PurgeProgressTest : public PurgeFixture {
  protected:
    void SetUp() override {
        dir.write_file("BIG.DAT", file_contents(kBlocks * kBlock));
        start();
        // Each read, write and commit takes a tick: 64 blocks take about 7 s.
        host.set_ticks_per_busy_call(1);
        host.record_busy = true;
    }

    std::vector<const Frame*> progress_frames() const {
        std::vector<const Frame*> found;
        for (const Frame& frame : host.busy_frames) {
            if (frame.text(kProgressRow, 0, 10) == "\"BIG.DAT\" ") found.push_back(&frame);
        }
        return found;
    }
};

TEST_F(PurgeProgressTest, ShownAfterASecondAtMostTenTimesASecondThenBlanked) {
    type_line("BIG.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    const std::vector<const Frame*> shown = progress_frames();
    ASSERT_FALSE(shown.empty());
    // Not before 18 ticks: 9 blocks at two ticks each.
    const std::string first = shown.front()->text(kProgressRow);
    EXPECT_EQ(first.rfind("\"BIG.DAT\"  294,912 of 2,097,152 bytes  14%", 0), 0u) << first;
    EXPECT_TRUE(attribute_is(*shown.front(), kProgressRow, 0, 78, 0x07));
    EXPECT_EQ(shown.front()->text(12, 30, 20), "STANDBY PLEASE......");
    EXPECT_EQ(shown.front()->cursor, (platform::CursorPosition{12, 50}));
    // One draw every two ticks (one block) at most.
    EXPECT_LE(shown.size(), kBlocks - 9 + 1);
    EXPECT_EQ(shown.back()->text(kProgressRow, 0, 42),
              "\"BIG.DAT\"  2,097,152 of 2,097,152 bytes  1");

    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DAT"));
    const Frame* done = find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(kProgressRow), std::string(80, ' '));
}

TEST_F(PurgeProgressTest, AFailureNoticeTakesThePlaceOfTheProgress) {
    struct Case {
        const char* label;
        FileOp op;
        const char* first_row;
        const char* reason_row;
    } const kCases[] = {
        {"write", FileOp::Write, "Can't overwrite file \"BIG.DAT\"",
         "Not Read Only.  May be bad file? (aborting) "},
        {"read", FileOp::Read, "Error Reading file, \"BIG.DAT\" PRESS ANY KEY",
         "Input/output error."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        start();
        host.set_ticks_per_busy_call(1);
        host.record_busy = true;
        files->inject_fault(c.op, 40, FaultKind::Fail);
        type_line("BIG.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Aborted);
        ASSERT_FALSE(progress_frames().empty());

        const Frame* notice = find_frame(frames(), kProgressRow, 0, c.first_row);
        ASSERT_NE(notice, nullptr);
        // Nothing of the progress row is left beside the notice.
        const std::string first_row = c.first_row;
        EXPECT_EQ(notice->text(kProgressRow, static_cast<int>(first_row.size()) + 15),
                  std::string(80 - first_row.size() - 15, ' '));
        EXPECT_EQ(notice->text(kProgressRow + 1).rfind(c.reason_row, 0), 0u);
        EXPECT_EQ(notice->text(13), std::string(80, ' '));
    }
}

}  // namespace
}  // namespace purge_test
