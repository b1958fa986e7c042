// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/scan_codes.h"
#include "shell/program.h"
#include "tests/support/keys.h"
#include "tests/support/temp_dir.h"

namespace browser_test {

using platform::Keystroke;
using platform::headless::Frame;
namespace scan = platform::scan;

// The keystrokes that tests type by name.
using namespace test_support::keys;
inline constexpr Keystroke kM{'M', scan::kM};
inline constexpr Keystroke kU{'U', scan::kU};

// The headless host, which can act on the directory at the nth wait for a key.
class BrowserHost : public platform::headless::HeadlessHost {
  public:
    void wait_for_key(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        if (on_wait) on_wait(frames().size());
        HeadlessHost::wait_for_key(screen, keys);
    }
    void busy(const platform::TextScreen&, platform::KeyQueue&) override {
        if (on_busy) on_busy();
    }
    // Called with the number of frames recorded before this wait.
    std::function<void(std::size_t)> on_wait;
    std::function<void()> on_busy;
};

// What the program state held when the probe command Q ran.
struct Probe {
    uint16_t marked_count = 0xFFFF;
    uint16_t total_count = 0xFFFF;
    shell::SortMode sorted_mode = shell::SortMode::Sorted;
    std::string default_name;
};

// klento's main loop with S, U and P on the headless machine, in a
// temporary directory that the test fills.
class BrowserFixture : public ::testing::Test {
  protected:
    // Runs the main loop over the scripted keys, which the test ends with X.
    void run(platform::Adapter adapter = platform::Adapter::Vga);

    // Files named NAME00.TXT, NAME01.TXT, ... (sorted as numbered).
    void make_numbered_files(int count, std::string_view base = "F");
    static std::string numbered_name(int index, std::string_view base = "F");
    // Its name field as the list shows it.
    static std::string numbered_field(int index, std::string_view base = "F");
    // The next case of a table: an empty directory and a fresh host.
    void start_case();

    void type(std::initializer_list<Keystroke> keys) { host.type(keys); }
    void type(std::string_view text) { host.type_text(text); }
    void type_repeated(Keystroke key, int times) {
        for (int i = 0; i < times; ++i) host.type(key);
    }

    const std::vector<Frame>& frames() const { return host.frames(); }
    const Frame& frame(std::size_t index) const { return host.frames().at(index); }

    test_support::TempDir dir;
    BrowserHost host;
    std::vector<Probe> probes;
};

// The twelve characters of the name field in a list row.
inline std::string list_name(const Frame& frame, int row) {
    return frame.text(row, 0, 12);
}
// The list row that shows the mark bar; -1 if none does.
int bar_row(const Frame& frame);
// The value printed after a panel label, up to the next blank.
std::string panel_value(const Frame& frame, int row, std::string_view label);
// The file number on the panel's row 15.
int bar_file_number(const Frame& frame);

}  // namespace browser_test
