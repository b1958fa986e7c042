// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/e2e/held_program.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

// What klento leaves once the terminal is given back: the record of its
// purges on the normal screen, and, when a signal ends a purge, the line on
// standard error that says what the file holds.
namespace {

constexpr const char* kMenuLine = "Purge a file/s";
constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kLargeMiB = 2048;

void purge_pattern(e2e::TmuxSession& session, std::string_view pattern) {
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
    session.type(pattern);
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.answer("y");
}

// The lines of the pane, after the program, that begin with the text.
std::vector<std::string> lines_starting(const std::string& screen, std::string_view start) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < screen.size()) {
        std::size_t end = screen.find('\n', at);
        if (end == std::string::npos) end = screen.size();
        const std::string line = screen.substr(at, end - at);
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

bool bytes_are(int fd, off_t from, std::size_t length, char expected) {
    std::string bytes(length, '\0');
    if (::pread(fd, bytes.data(), length, from) != static_cast<ssize_t>(length)) return false;
    return bytes == std::string(length, expected);
}

// Whatever this machine lets it read of its disk, the completion says what
// the read-back showed in its row under the notice, and the record after
// the exit says the same.
TEST(PurgeEndingEndToEnd, TheCompletionRowAndTheRecordSayWhatTheDiskShowed) {
    test_support::TempDir dir;
    dir.write_file("A.TMP", std::string(50000, 'a'));
    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    purge_pattern(session, "A.TMP");
    ASSERT_TRUE(session.wait_for_text("{{{{{{{ File/s has been Purged }}}}}}}"));
    const std::vector<std::string> rows = session.rows();
    ASSERT_GT(rows.size(), 13u);
    std::string row = rows[13];
    row.erase(0, row.find_first_not_of(' '));
    const bool verified = row == "Verified on the disk: 1 of 1 file.";
    EXPECT_TRUE(verified || row.rfind("Not verified: ", 0) == 0) << row;
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);

    const std::vector<std::string> record =
        lines_starting(session.screen_with_history(), "klento: in ");
    ASSERT_EQ(record.size(), 1u);
    ASSERT_FALSE(row.empty());
    // The row's words, as the record has them within its line.
    std::string words = row.substr(0, row.size() - 1);
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    EXPECT_NE(record[0].find("purged 1 file: A.TMP; " + words), std::string::npos) << record[0];
}

TEST(PurgeEndingEndToEnd, TheRecordAfterXNamesWhatWasPurgedAndWhatWasNot) {
    test_support::TempDir dir;
    dir.write_file("A.TMP", "purge me");
    dir.write_file("notes of today.tmp", "and me");
    dir.write_file("LOCKED.TMP", "keep me");
    dir.chmod("LOCKED.TMP", 0444);
    dir.write_file("KEEP.DOC", "not matched");

    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    purge_pattern(session, "*.tmp");
    ASSERT_TRUE(session.wait_for_text("File Access Denied"));
    session.answer("k");
    ASSERT_TRUE(session.wait_for_text("2 of 3 files purged; the notices named the others."));
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);

    const std::string after = session.screen_with_history();
    const std::vector<std::string> record = lines_starting(after, "klento: ");
    ASSERT_EQ(record.size(), 1u) << after;
    const std::string& line = record[0];
    EXPECT_EQ(line.rfind("klento: in " + dir.path().string() + " (", 0), 0u) << line;
    EXPECT_NE(line.find(") purged 2 files: "), std::string::npos) << line;
    EXPECT_NE(line.find("A.TMP"), std::string::npos) << line;
    EXPECT_NE(line.find("NOTESO~1.TMP (notes of today.tmp)"), std::string::npos) << line;
    EXPECT_NE(line.find("; not purged 1 file: LOCKED.TMP (read-only)"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(dir / "A.TMP"));
    EXPECT_EQ(dir.read_file("LOCKED.TMP"), "keep me");
    EXPECT_EQ(dir.read_file("KEEP.DOC"), "not matched");
}

TEST(PurgeEndingEndToEnd, NoRecordWithoutAPurge) {
    test_support::TempDir dir;
    dir.write_file("A.TMP", "keep me");
    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    // A purge answered No purges nothing, and is no part of the record.
    session.type("p");
    ASSERT_TRUE(session.wait_for_text("Enter File Name >"));
    session.type("A.TMP");
    session.press({"Enter"});
    ASSERT_TRUE(session.wait_for_text("Are you sure?"));
    session.answer("n");
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);
    const std::string after = session.screen_with_history();
    EXPECT_TRUE(lines_starting(after, "klento: ").empty()) << after;
    EXPECT_EQ(dir.read_file("A.TMP"), "keep me");
}

TEST(PurgeEndingEndToEnd, NoInterruptionLineWhenNoPurgeRan) {
    test_support::TempDir dir;
    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.press({"C-c"});
    EXPECT_EQ(session.wait_for_exit(), 128 + SIGINT);
    const std::string after = session.screen_with_history();
    EXPECT_TRUE(lines_starting(after, "klento: ").empty()) << after;
}

// SIGINT while a large file is overwritten: the program ends as the signal
// says, and standard error tells how much of the file is overwritten, which
// its bytes bear out. The program is held still from its first block until
// the signal is sent, so the signal comes in the middle of the file however
// fast the disk.
TEST(PurgeEndingEndToEnd, SigintDuringAPurgeSaysWhatTheFileHolds) {
    test_support::TempDir dir;
    dir.write_file("FIRST.TMP", "purged before it");
    {
        const int fd = ::open((dir / "big.tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(kMiB, 'b');
        for (std::size_t i = 0; i < kLargeMiB; ++i) {
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(kMiB));
        }
        ::close(fd);
    }
    const e2e::FirstWriteWatch overwrite(dir / "big.tmp");

    e2e::TmuxSession session({KLENTO_PATH}, dir.path());
    // FIRST.TMP sorts first in no order the test can know: marks would, but
    // a pattern purges in the directory's order, so both orders are allowed.
    purge_pattern(session, "*.tmp");
    ASSERT_TRUE(overwrite.wait()) << "the overwrite never began\n" << session.screen();
    const std::optional<pid_t> pid = session.program_pid();
    ASSERT_TRUE(pid.has_value());
    {
        const e2e::HeldProgram hold(*pid);
        ASSERT_EQ(::kill(*pid, SIGINT), 0);
    }
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(std::filesystem::exists(dir / "big.tmp")) << "the purge was over before the signal";
    const int held = ::open((dir / "big.tmp").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_FALSE(session.full_screen_modes_on());
    // The private directory that the command's deletes share goes with it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".klento-", 0), 0u) << entry.path();
    }

    const std::string after = session.screen_with_history();
    const std::vector<std::string> notes = lines_starting(after, "klento: interrupted");
    ASSERT_EQ(notes.size(), 1u) << after;
    static const std::regex kNote(
        R"(klento: interrupted while purging "BIG\.TMP" \(big\.tmp\): ([0-9.]+) (bytes|KiB|MiB|GiB) )"
        R"(of 2\.0 GiB overwritten, not deleted(; 1 file was purged before it)?)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(notes[0], match, kNote)) << notes[0];
    const bool first_was_purged = !std::filesystem::exists(dir / "FIRST.TMP");
    EXPECT_EQ(match[3].matched, first_was_purged) << notes[0];

    // At least what the line says is overwritten; the file's last bytes
    // are its own unless the line says it was all overwritten.
    const double amount = std::stod(match[1].str());
    const std::string unit = match[2].str();
    const double scale = unit == "GiB"   ? 1024.0 * kMiB
                         : unit == "MiB" ? kMiB
                         : unit == "KiB" ? 1024.0
                                         : 1.0;
    const auto said = static_cast<std::size_t>(amount * scale);
    EXPECT_EQ(std::filesystem::file_size(dir / "big.tmp"), kLargeMiB * kMiB);
    if (said >= kMiB) {
        EXPECT_TRUE(bytes_are(held, 0, kMiB, '0'));
        EXPECT_TRUE(bytes_are(held, static_cast<off_t>(said - kMiB), kMiB, '0'));
    }
    if (said + 64 * kMiB < kLargeMiB * kMiB) {
        EXPECT_TRUE(bytes_are(held, static_cast<off_t>(kLargeMiB * kMiB - kMiB), kMiB, 'b'));
    }
    // The record goes first: it says what was purged before, and names the file.
    const std::vector<std::string> record = lines_starting(after, "klento: in ");
    ASSERT_EQ(record.size(), 1u) << after;
    EXPECT_NE(record[0].find("; interrupted while purging BIG.TMP (big.tmp)"), std::string::npos)
        << record[0];
    ::close(held);
}

}  // namespace
