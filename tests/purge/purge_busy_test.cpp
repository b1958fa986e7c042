// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "purge/purge_command.h"
#include "shell/program.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps what the screen showed each time the program was busy with file data.
class BusyHost : public platform::headless::HeadlessHost {
  public:
    void busy(const platform::TextScreen& screen, platform::KeyQueue&) override {
        busy_frames.push_back(platform::headless::capture(screen));
    }
    std::vector<platform::headless::Frame> busy_frames;
};

// A purge of a large file waits for no key: the standby screen must be what
// the machine can show while the blocks are written.
TEST(PurgeWhileBusy, TheStandbyScreenStandsWhileTheBlocksAreWritten) {
    test_support::TempDir dir;
    dir.write_file("BIG.DAT", std::string(3 * purge_test::kBlock + 5, 'b'));
    BusyHost host;
    platform::DosFiles files(dir.path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("pBIG.DAT\ryx");
    const shell::Command commands[] = {{'P', purge::purge_command}};
    shell::run(machine, commands);

    // Four blocks read and written, then the commit.
    ASSERT_GE(host.busy_frames.size(), 9u);
    for (const platform::headless::Frame& frame : host.busy_frames) {
        EXPECT_EQ(frame.text(12, 30, 20), "STANDBY PLEASE......");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DAT"));
}

}  // namespace
