// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/text_screen.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// A program's machine on the headless host, over a fresh temporary directory
// of its own or over a directory that the test names. Host may be a
// HeadlessHost that records or does more.
template <class Host = platform::headless::HeadlessHost>
struct HeadlessMachine {
    explicit HeadlessMachine(platform::Adapter adapter = platform::Adapter::Vga,
                             std::string_view command_tail = "")
        : HeadlessMachine(std::string(), adapter, command_tail) {}
    HeadlessMachine(const std::string& directory, platform::Adapter adapter,
                    std::string_view command_tail = "")
        : files(directory.empty() ? dir.path().string() : directory),
          machine(host, files, adapter, command_tail) {}

    platform::TextScreen& screen() { return machine.screen(); }
    // The screen as it stands now.
    platform::headless::Frame frame() const {
        return platform::headless::capture(machine.screen());
    }

    TempDir dir;
    Host host;
    platform::DosFiles files;
    platform::Machine machine;
};

}  // namespace test_support
