// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kShippedDocuments[] = {KLENTO_DOCUMENT_PATHS};

// The lines of a DOS text file, without their CR LF.
std::vector<std::string> dos_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string first_row(const std::string& screen) {
    return screen.substr(0, screen.find('\n'));
}

// The shipped documents in a directory of their own: each shows in light
// cyan on blue, a PgDn turns a page, Enter goes through all four, and
// leskat ends with status 0 and the terminal as it was.
TEST(LeskatEndToEnd, ShowsTheShippedDocumentsInTurn) {
    test_support::TempDir directory;
    for (const char* document : kShippedDocuments) {
        std::filesystem::copy_file(document,
                                   directory.path() / std::filesystem::path(document).filename());
    }
    e2e::TmuxSession session({LESKAT_PATH}, directory.path());

    std::vector<std::string> toval = dos_lines(directory / "TOVAL.DOC");
    ASSERT_TRUE(session.wait_for_text("Current file, \"TOVAL.DOC\""));
    ASSERT_TRUE(session.wait_for_text(toval[0] + "\u00AB"));
    const int first = static_cast<int>(toval[0].find_first_not_of(' '));
    e2e::Cell text = session.cell(0, first);
    EXPECT_EQ(text.foreground, 87) << "light cyan";
    EXPECT_EQ(text.background, 19) << "blue";
    e2e::Cell marker = session.cell(0, static_cast<int>(toval[0].size()));
    EXPECT_EQ(marker.text, "\u00AB");
    EXPECT_EQ(marker.foreground, 231) << "bright white";
    EXPECT_EQ(session.cell(22, 0).background, 127) << "magenta status bar";

    session.press({"PgDn"});
    EXPECT_TRUE(session.wait_until(
        [&](const std::string& screen) { return first_row(screen) == toval[22] + "\u00AB"; },
        "the second page at the top"));

    for (const char* next : {"KLENTO.DOC", "BESTIG.DOC", "MURAVO.DOC"}) {
        session.press({"Enter"});
        EXPECT_TRUE(session.wait_for_text(std::string("Current file, \"") + next + "\""));
    }
    session.press({"Enter"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    EXPECT_EQ(session.modes_after(), session.modes_before());
}

}  // namespace
