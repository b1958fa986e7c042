// SPDX-License-Identifier: GPL-3.0-or-later
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/viewer_fixture.h"

namespace viewer_test {
namespace {

const char* const kShippedDocuments[] = {KLENTO_DOCUMENT_PATHS};

std::string read_document(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a DOS text, without their CR LF.
std::vector<std::string> dos_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text ends with CR LF";
    return lines;
}

// The scroll limit of n lines ended by CR LF is row n + 3.
int page_downs_to_the_limit(std::size_t lines) {
    return int(lines + 3 + 21) / 22;
}

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Each document is read whole, and each of its lines, with its line-end
// marker, fits in one row of the view.
TEST(ShippedDocuments, AreDosTextThatLeskatShowsWhole) {
    ASSERT_EQ(std::size(kShippedDocuments), 4u);
    for (const char* path : kShippedDocuments) {
        SCOPED_TRACE(path);
        std::string text = read_document(path);
        ASSERT_FALSE(text.empty());
        EXPECT_LT(text.size(), 65530u);
        std::vector<std::string> lines = dos_lines(text);
        EXPECT_LT(lines.size(), 790u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 79u) << "line " << i + 1;
            for (char c : lines[i]) {
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << i + 1 << " byte " << int(c);
            }
        }
    }
}

TEST_F(ViewerTest, ShowsEachShippedDocumentToItsLastLine) {
    std::vector<std::vector<std::string>> documents;
    for (const char* path : kShippedDocuments) {
        std::string text = read_document(path);
        write(file_name(path), text);
        documents.push_back(dos_lines(text));
        // Down to the scroll limit, three rows past the last line's row, then back to it.
        type_repeated(kPgDn, page_downs_to_the_limit(documents.back().size()));
        type({kUp, kUp, kUp, kUp, kEnter});
    }
    EXPECT_EQ(run(), 0);
    std::size_t frame = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(kShippedDocuments[i]);
        const std::vector<std::string>& lines = documents[i];
        ASSERT_LT(frame, frames().size());
        expect_text_row(frames()[frame], 0, lines.front() + kMarker);
        EXPECT_EQ(frames()[frame].text(22, 21, int(file_name(kShippedDocuments[i]).size())),
                  file_name(kShippedDocuments[i]));
        frame += page_downs_to_the_limit(lines.size()) + 4;
        ASSERT_LT(frame, frames().size());
        expect_text_row(frames()[frame], 0, lines.back() + kMarker);
        ++frame;
    }
    EXPECT_EQ(frame, frames().size());
}

}  // namespace
}  // namespace viewer_test
