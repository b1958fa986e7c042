// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <string>
#include <vector>

#include "tests/purge/purge_fixture.h"

// Where the rows of one purge go: a notice keeps its reason row until the
// purge ends, whatever rows come after it, and none falls off the screen.
namespace purge_test {
namespace {

constexpr std::string_view kNotDeleted = "Overwritten, but NOT deleted \"";
constexpr std::string_view kReason =
    "The directory is immutable or append-only: its name cannot be deleted.";

bool starts_with(const std::string& text, std::string_view start) {
    return text.rfind(start, 0) == 0;
}

// Each file passes the checks before its first write; the directory turns
// append-only while the file is overwritten, so that its name stays, and
// back while the notice waits for its key.
class NoticeRowsTest : public PurgeFixture {
  protected:
    void SetUp() override {
        dir.make_dir("work");
        m_work = dir / "work";
    }
    void TearDown() override { chattr(m_work, "-a"); }

    // Starts in the directory; false where it cannot be made append-only.
    bool start_turning_append_only() {
        if (!chattr(m_work, "+a") || !chattr(m_work, "-a")) return false;
        host.on_busy = [this](platform::KeyQueue&) {
            if (!m_append_only) m_append_only = chattr(m_work, "+a");
        };
        host.on_wait = [this](const Frame&) {
            if (m_append_only) m_append_only = !chattr(m_work, "-a");
        };
        start("", m_work.string());
        return true;
    }

    // The frames that wait for the key of a not-deleted notice.
    std::vector<const Frame*> not_deleted_notices() const {
        std::vector<const Frame*> found;
        for (const Frame& frame : frames()) {
            if (starts_with(frame.text(frame.cursor.row), kNotDeleted)) found.push_back(&frame);
        }
        return found;
    }

    std::filesystem::path m_work;
    bool m_append_only = false;
};

TEST_F(NoticeRowsTest, TheProgressOfTheNextFileLeavesTheReasonRowInPlace) {
    for (const char* name : {"A.DAT", "B.DAT"}) {
        dir.write_file(std::string("work/") + name, file_contents(64 * kBlock));
    }
    if (!start_turning_append_only()) GTEST_SKIP() << "chattr is not possible here";
    host.set_ticks_per_busy_call(1);
    host.record_busy = true;
    type_line("?.DAT");
    host.type_text("Ykk");
    EXPECT_EQ(purge(), Ending::Returned);

    const std::vector<const Frame*> notices = not_deleted_notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]->cursor.row, 14);
    // Up to its prompt: the key that answers it is echoed after it.
    const int width = notices[0]->cursor.column;
    const std::string first_notice = notices[0]->text(14, 0, width);
    // The second file's progress, while the first file's notice stands.
    int progress_frames = 0;
    for (const Frame& frame : host.busy_frames) {
        if (frame.text(14, 0, width) != first_notice) continue;
        EXPECT_TRUE(starts_with(frame.text(15), kReason)) << frame.text(15);
        if (starts_with(frame.text(16), "\"") &&
            frame.text(16).find(" bytes ") != std::string::npos)
            ++progress_frames;
    }
    EXPECT_GT(progress_frames, 0);
    // The second notice begins where the progress stood; both reasons stay.
    EXPECT_EQ(notices[1]->cursor.row, 16);
    EXPECT_EQ(notices[1]->text(14, 0, width), first_notice);
    EXPECT_TRUE(starts_with(notices[1]->text(15), kReason));
    EXPECT_TRUE(starts_with(notices[1]->text(17), kReason));
}

TEST_F(NoticeRowsTest, SevenNoticesScrollTheScreenAndEachKeepsItsReasonRow) {
    constexpr int kFiles = 7;
    for (int i = 1; i <= kFiles; ++i) {
        dir.write_file("work/F" + std::to_string(i) + ".DAT", file_contents(100));
    }
    if (!start_turning_append_only()) GTEST_SKIP() << "chattr is not possible here";
    type_line("F?.DAT");
    host.type_text("Y" + std::string(kFiles, 'k'));
    EXPECT_EQ(purge(), Ending::Returned);

    const std::vector<const Frame*> notices = not_deleted_notices();
    ASSERT_EQ(notices.size(), static_cast<std::size_t>(kFiles));
    std::vector<std::string> names;
    for (const Frame* notice : notices) {
        const int row = notice->cursor.row;
        ASSERT_LT(row, platform::TextScreen::kRows - 1) << "the reason row is on the screen";
        EXPECT_TRUE(starts_with(notice->text(row + 1), kReason)) << row;
        names.push_back(notice->text(row, 0, static_cast<int>(kNotDeleted.size()) + 7));
    }
    // The last screen reads from the top down in the order of the purge,
    // every notice followed by its reason.
    const Frame& last = *notices.back();
    EXPECT_EQ(last.cursor.row, 23);
    for (int i = 0; i < kFiles - 1; ++i) {
        const int row = last.cursor.row - 2 * (kFiles - 1 - i);
        if (row < 0) continue;
        EXPECT_EQ(last.text(row, 0, static_cast<int>(names[i].size())), names[i]) << row;
        EXPECT_TRUE(starts_with(last.text(row + 1), kReason)) << row;
    }
}

}  // namespace
}  // namespace purge_test
