// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <string>

#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

constexpr std::size_t kSize = 3 * kBlock;

enum class Notice { Read, Overwrite };

struct Case {
    const char* label;
    FileOp op;
    int nth_call;
    FaultKind kind;
    Notice notice;
    // How many bytes from the start hold the overwrite character.
    std::size_t overwritten;
    // The row under the notice, in 07h.
    const char* reason;
};

const Case kCases[] = {
    {"read fails on the first block", FileOp::Read, 1, FaultKind::Fail, Notice::Read, 0,
     "Input/output error."},
    {"write fails on the second block", FileOp::Write, 2, FaultKind::Fail, Notice::Overwrite,
     kBlock, "Input/output error."},
    {"short write on the second block", FileOp::Write, 2, FaultKind::Short, Notice::Overwrite,
     kBlock + kBlock / 2, "No space left on the disk."},
    {"commit fails", FileOp::Commit, 1, FaultKind::Fail, Notice::Overwrite, kSize,
     "Input/output error."},
};

using PurgeFixtureTest = PurgeFixture;

class PurgeFaultTest : public PurgeFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(PurgeFaultTest, NoticeAbortsToMenuAndLeavesTheFile) {
    const Case& c = GetParam();
    dir.write_file("A.TMP", file_contents(kSize, 1));
    dir.write_file("B.TMP", file_contents(kSize, 2));
    dir.write_file("KEEP.DAT", file_contents(100, 3));
    start();
    files->inject_fault(c.op, c.nth_call, c.kind);

    // At the menu after the notice: the open flag as the next pass left it.
    bool open_at_next_pass = true;
    int descriptors_at_next_pass = -1;
    host.type_text("P");
    type_line("*.TMP");
    host.type_text("Y");
    host.type_text("k");  // the any-key prompt
    host.type_text("QX");
    run_main_loop({{'Q', [&](shell::Program& p) {
                        open_at_next_pass = p.state.file_open;
                        descriptors_at_next_pass = open_descriptors_to((dir / "A.TMP").string()) +
                                                   open_descriptors_to((dir / "B.TMP").string());
                    }}});

    // The notice, two rows below the standby text, waits at the any-key prompt.
    // The quoted name (two names of 5 letters) follows the message in 0x0F.
    const std::string message =
        c.notice == Notice::Read ? "Error Reading file, " : "Can't overwrite file ";
    const int name_at = static_cast<int>(message.size());
    const Frame* notice = find_frame(frames(), 14, 0, message + "\"");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(attribute_is(*notice, 14, 0, name_at - 1, 0x0C));
    EXPECT_TRUE(attribute_is(*notice, 14, name_at, name_at + 6, 0x0F));
    const std::string failed = notice->text(14, name_at + 1, 5);
    EXPECT_EQ(notice->text(14, name_at + 6, 1), "\"");
    if (c.notice == Notice::Read) {
        EXPECT_EQ(notice->text(14, name_at + 7, 14), " PRESS ANY KEY");
    } else {
        EXPECT_EQ(notice->text(15, 0, 58),
                  "Not Read Only.  May be bad file? (aborting)  PRESS ANY KEY");
        EXPECT_TRUE(attribute_is(*notice, 15, 0, 43, 0x0E));
    }
    EXPECT_EQ(notice->text(12, 30, 20), "STANDBY PLEASE......");
    const int reason_row = c.notice == Notice::Read ? 15 : 16;
    const std::string reason = c.reason;
    EXPECT_EQ(notice->text(reason_row, 0, static_cast<int>(reason.size()) + 1), reason + " ");
    EXPECT_TRUE(attribute_is(*notice, reason_row, 0, static_cast<int>(reason.size()) - 1, 0x07));
    ASSERT_TRUE(failed == "A.TMP" || failed == "B.TMP") << failed;
    const std::string other = failed == "A.TMP" ? "B.TMP" : "A.TMP";

    // The menu is back, and no completion notice came first.
    EXPECT_EQ(frames().back().text(15, 24, 14), "Purge a file/s");
    EXPECT_EQ(find_frame(host.paused, 12, 21, "{{{{{{{"), nullptr);

    // The failing file: still there, overwritten up to the failure, closed.
    const std::string original = file_contents(kSize, failed == "A.TMP" ? 1 : 2);
    const std::string expected = std::string(c.overwritten, '0') + original.substr(c.overwritten);
    EXPECT_EQ(dir.read_file(failed), expected);
    EXPECT_FALSE(open_at_next_pass);
    EXPECT_EQ(descriptors_at_next_pass, 0);

    // The target after it, and everything else, untouched.
    EXPECT_EQ(dir.read_file(other), file_contents(kSize, other == "A.TMP" ? 1 : 2));
    EXPECT_EQ(dir.read_file("KEEP.DAT"), file_contents(100, 3));
}

// Keys typed while the purge ran were typed before the notice could be seen.
// An overwrite that goes on past the host's bound ends the test with the
// screen where it stood, unwound like any failure: the file keeps its name.
TEST_F(PurgeFixtureTest, AnOverwriteThatDoesNotEndFailsAtTheHostsBound) {
    dir.write_file("BIG.DAT", file_contents(64 * kBlock));
    start();
    host.set_busy_limit(16);
    type_line("BIG.DAT");
    host.type_text("Y");
    try {
        purge();
        ADD_FAILURE() << "the purge ended within 16 busy calls";
    } catch (const platform::headless::BusyWithoutEnd& e) {
        EXPECT_NE(std::string(e.what()).find("STANDBY PLEASE"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "BIG.DAT"));
}

TEST_F(PurgeFixtureTest, KeysTypedDuringThePurgeDoNotAnswerItsNotice) {
    dir.write_file("A.TMP", file_contents(kSize, 1));
    start();
    files->inject_fault(FileOp::Write, 2, FaultKind::Fail);
    host.on_busy = [](platform::KeyQueue& keys) { keys.push(kEnter); };
    type_line("A.TMP");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Aborted);
    ASSERT_NE(find_frame(frames(), 14, 0, "Can't overwrite file \"A.TMP\""), nullptr)
        << "the notice never waited for its key";
    EXPECT_EQ(host.keys_left(), 0u) << "the notice's key is the one typed after it";
}

INSTANTIATE_TEST_SUITE_P(Faults, PurgeFaultTest, ::testing::ValuesIn(kCases), LabelAsTestName());

}  // namespace
}  // namespace purge_test
