// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/headless/file_faults.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/scan_codes.h"
#include "tests/support/keys.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer.h"

namespace viewer_test {

using platform::Keystroke;
using platform::headless::Frame;

// The keystrokes that tests type by name.
using namespace test_support::keys;

constexpr uint8_t kTextAttribute = 0x1B;
constexpr uint8_t kMarkerAttribute = 0x1F;
constexpr char kMarker = '\xAE';

// leskat on the headless machine, in a directory of the test's own.
class ViewerTest : public ::testing::Test {
  protected:
    void write(const std::string& name, std::string_view bytes) { m_dir.write_file(name, bytes); }

    void remove_all_files() {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            std::filesystem::remove(entry.path());
        }
    }
    const std::filesystem::path& directory() const { return m_dir.path(); }

    void type(std::initializer_list<Keystroke> keys) { m_host.type(keys); }
    void type_repeated(Keystroke key, int times) {
        for (int i = 0; i < times; ++i) m_host.type(key);
    }

    // Runs leskat to its end; the screen it leaves is then in final_screen.
    int run(const char* document_list = viewer::kDocumentList,
            const std::function<void(platform::headless::FaultyDosFiles&)>& prepare = {}) {
        platform::headless::FaultyDosFiles files(m_dir.path().string());
        if (prepare) prepare(files);
        platform::Machine machine(m_host, files, platform::Adapter::Vga, "");
        int code = viewer::run(machine, document_list);
        final_screen = platform::headless::capture(machine.screen());
        return code;
    }

    // The frames, one at each wait for a key.
    const std::vector<Frame>& frames() const { return m_host.frames(); }
    const platform::headless::HeadlessHost& host() const { return m_host; }

    Frame final_screen;

  private:
    test_support::TempDir m_dir;
    platform::headless::HeadlessHost m_host;
};

// "LINE 000" to "LINE n-1", each ended by CR LF.
inline std::string numbered_lines(int count, const char* line_end = "\r\n") {
    std::string text;
    char line[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "LINE %03d", i);
        text += line;
        text += line_end;
    }
    return text;
}

// Checks a row of the text area: its characters from column 0 (the rest
// blank), each in light cyan on blue, the line-end markers in bright white.
inline void expect_text_row(const Frame& frame, int row, std::string_view start) {
    std::string expected(start);
    expected.resize(80, ' ');
    EXPECT_EQ(frame.text(row), expected) << "text row " << row;
    for (int column = 0; column < 80; ++column) {
        uint8_t attribute = expected[column] == kMarker ? kMarkerAttribute : kTextAttribute;
        if (frame.attribute(row, column) != attribute) {
            ADD_FAILURE() << "row " << row << " column " << column << " attribute "
                          << int(frame.attribute(row, column)) << "\n"
                          << platform::headless::dump(frame);
            return;
        }
    }
}

inline bool screen_is_blank(const Frame& frame) {
    for (uint16_t cell : frame.cells) {
        if (cell != 0x0720) return false;
    }
    return true;
}

}  // namespace viewer_test
