// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/e2e/x_terminal_session.h"
#include "tests/support/temp_dir.h"

// The real klento in a real kitty, keys typed as a keyboard types them:
// with NumLock on, kitty sends the keypad's digits as text unless klento
// asks it to report every key as an escape code; and text typed in any
// layout arrives as typed only with the text that kitty reports with it.
namespace {

using Emulator = e2e::XTerminalSession::Emulator;

TEST(KittyEndToEnd, TheKeypadMovesTheBarWithNumLockOnAndTextArrivesAsTyped) {
    if (std::optional<std::string> missing =
            e2e::XTerminalSession::missing_programs(Emulator::Kitty)) {
        GTEST_SKIP() << "needs " << *missing;
    }
    test_support::TempDir dir;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) dir.write_file(name, "x");

    std::optional<e2e::XTerminalSession> kitty;
    try {
        kitty.emplace(std::vector<std::string>{KLENTO_PATH}, dir.path(), TERMINAL_ANSWERS_PATH, "",
                      Emulator::Kitty);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "kitty cannot start here (it needs OpenGL): " << e.what();
    }
    // Drawn by the software renderer, kitty can be slow to start on a loaded machine.
    ASSERT_TRUE(kitty->wait_for_text("Purge a file/s", 3 * e2e::default_timeout()));
    kitty->press({"s"});
    ASSERT_TRUE(kitty->wait_for_text("Select Bar at file number: 1\n"));
    kitty->press({"KP_2"});
    EXPECT_TRUE(kitty->wait_for_text("Select Bar at file number: 2\n"));
    kitty->press({"Escape"});
    ASSERT_TRUE(kitty->wait_for_text("Purge a file/s"));

    kitty->press({"p"});
    ASSERT_TRUE(kitty->wait_for_text("Enter File Name >"));
    // Shift with a letter and a digit, and a letter that code page 437 has at 82h.
    kitty->type("Ab!\xC3\xA9");
    EXPECT_TRUE(kitty->wait_for_text("Enter File Name > Ab!\xC3\xA9"));
    const std::string screen = kitty->screen();
    EXPECT_TRUE(screen.ends_with("\n Enter File Name > Ab!\xC3\xA9")) << screen;
    kitty->press({"Escape"});
    ASSERT_TRUE(kitty->wait_for_text("Purge a file/s"));
    kitty->press({"x"});
    EXPECT_EQ(kitty->wait_for_exit(), 0);
    EXPECT_EQ(kitty->answers_after(), kitty->answers_before());
}

}  // namespace
