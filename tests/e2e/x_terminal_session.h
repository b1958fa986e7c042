// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// What a window shows, pixel by pixel, as 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row by row
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // The pixels of one cell of a screen of 80x25 cells that fills the picture.
    Picture cell(int row, int column) const;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// A real terminal emulator (xterm, or kitty: LANG C.UTF-8, drawn by Mesa's
// software renderer), 80x25, on a virtual X display of its own (Xvfb),
// running a program under a small shell wrapper in a directory. Keys are
// typed through the X server as a keyboard types them (xdotool), so the
// keypad's keys come with the X server's NumLock on; the screen is read
// through xterm's print action, or kitty's remote control. The wrapper
// writes the terminal's answers about its keyboard modes (terminal_answers)
// before and after the program, and its exit status. Xvfb and the terminal,
// and all they run, are ended when the object goes.
class XTerminalSession {
  public:
    enum class Emulator { Xterm, Kitty };

    // The programs that it needs and the machine lacks, or none.
    static std::optional<std::string> missing_programs(Emulator emulator = Emulator::Xterm);

    // answers: the terminal_answers program. before: what the wrapper writes
    // to the terminal before it asks the first time.
    XTerminalSession(const std::vector<std::string>& command,
                     const std::filesystem::path& directory, const std::string& answers,
                     const std::string& before, Emulator emulator = Emulator::Xterm);
    ~XTerminalSession();
    XTerminalSession(const XTerminalSession&) = delete;
    XTerminalSession& operator=(const XTerminalSession&) = delete;

    // Keys by their X names ("KP_2", "ctrl+m", "Escape", "s").
    void press(std::initializer_list<std::string_view> keys);
    // Text typed key by key.
    void type(std::string_view text);
    // The screen as text, rows joined with "\n", trailing blanks dropped.
    std::string screen();
    // The window as it shows now, without a border: 80x25 cells.
    Picture picture() const;
    ::testing::AssertionResult wait_for_text(std::string_view text,
                                             std::chrono::milliseconds timeout = default_timeout());
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = default_timeout());
    // The terminal's answers before and after the program (once it has ended).
    std::string answers_before() const;
    std::string answers_after() const;

  private:
    std::vector<std::string> on_display(std::vector<std::string> argv) const;
    std::vector<std::string> emulator_command() const;
    std::string printed_screen();
    std::string kitty_screen() const;

    // A program started alongside the test, ended with it.
    struct Process {
        pid_t pid = -1;
        Process() = default;
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;
        ~Process();
    };

    test_support::TempDir m_work;
    Emulator m_emulator;
    std::string m_display;
    Process m_server;
    Process m_terminal;
    std::string m_window;
};

}  // namespace e2e
