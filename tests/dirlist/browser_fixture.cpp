// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/dirlist/browser_fixture.h"

#include <cstdio>
#include <filesystem>

#include "dirlist/browser.h"
#include "platform/dos/dos_files.h"
#include "purge/purge_command.h"

namespace browser_test {

// Plays the keys scripted on the host through the main loop, with the temporary directory as its
// disk. Machine and files are built anew on each call, but host and probes are fields that outlive
// it, so a second run in one test must reset them first. The loop has to return 0 and leave no key
// unread.
void BrowserFixture::run(platform::Adapter adapter) {
    platform::DosFiles files(dir.path().string());
    platform::Machine machine(host, files, adapter, "");
    const std::vector<shell::Command> table = {
        {'P', purge::purge_command},
        {'S', dirlist::browse_sorted},
        {'U', dirlist::browse_unsorted},
        {'Q',
         [this](shell::Program& p) {
             probes.push_back({p.state.marked_count, p.state.total_count, p.state.sorted_mode,
                               p.state.default_name.data()});
         }},
    };
    EXPECT_EQ(shell::run(machine, table), 0);
    EXPECT_EQ(host.keys_left(), 0u) << "keys left unread";
}

std::string BrowserFixture::numbered_name(int index, std::string_view base) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", index);
    return std::string(base) + number + ".TXT";
}

std::string BrowserFixture::numbered_field(int index, std::string_view base) {
    std::string name = numbered_name(index, base);
    const std::size_t dot = name.find('.');
    // F0001.TXT has its dot at 5, so four blanks follow and the extension starts at column 9. The
    // dot must not lie beyond 9, as the count is unsigned.
    return name.substr(0, dot) + std::string(9 - dot, ' ') + name.substr(dot + 1);
}

void BrowserFixture::start_case() {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::filesystem::remove_all(entry.path());
    }
    host = BrowserHost{};
    probes.clear();
}

void BrowserFixture::make_numbered_files(int count, std::string_view base) {
    for (int i = 1; i <= count; ++i) dir.write_file(numbered_name(i, base), "x");
}

int bar_row(const Frame& frame) {
    // Row 24 is not searched, because the list ends at row 23.
    for (int row = 0; row < 24; ++row) {
        if (frame.attribute(row, 0) == 0x70) return row;
    }
    return -1;
}

std::string panel_value(const Frame& frame, int row, std::string_view label) {
    const int column = 16 + static_cast<int>(label.size());
    const std::string rest = frame.text(row, column);
    return rest.substr(0, rest.find(' '));
}

int bar_file_number(const Frame& frame) {
    std::string value = panel_value(frame, 15, "Select Bar at file number: ");
    // stoi stops at a comma, so 4,368 would otherwise be read as 4.
    std::erase(value, ',');
    return std::stoi(value);
}

}  // namespace browser_test
