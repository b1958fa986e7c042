// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

// How long a wait polls before it fails: generous, for a slow machine
// running sanitized builds. KLENTO_E2E_TIMEOUT_S sets another.
std::chrono::milliseconds default_timeout();

// Polls until a file exists.
::testing::AssertionResult wait_for_file(const std::filesystem::path& path,
                                         std::chrono::milliseconds timeout = default_timeout());

struct TmuxOptions {
    std::string term = "tmux-256color";
    std::string lang = "C.UTF-8";
    int columns = 80;
    int rows = 25;
    // More variables for the program, as NAME=value.
    std::vector<std::string> environment = {};
    // tmux passes keys on by their character and modifiers where the program asks.
    bool extended_keys = false;
};

// One cell of the pane as capture-pane -e describes it. Colours are SGR
// colour numbers (0-255, 30-37 and 90-97 folded to 0-15), -1 for the default.
struct Cell {
    std::string text;  // the character, in UTF-8
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool dim = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;
    bool line_drawing = false;  // drawn from the alternate character set
};

// The cells of capture-pane -e output, row by row; rows end where tmux ended them.
std::vector<std::vector<Cell>> parse_escaped_capture(std::string_view captured);

// A whole file, as it is.
std::string read_text_file(const std::filesystem::path& path);
// The text without the line ends at its end.
std::string chomp(std::string text);

struct ProgramOutput {
    int status = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};
// Runs a program as without a terminal: standard input from /dev/null,
// standard output and error read back.
ProgramOutput run_without_terminal(const std::vector<std::string>& argv);

struct Cursor {
    int column = 0;
    int row = 0;
    bool visible = false;
};

// A tmux server of its own (socket in a temporary directory, no
// configuration file, escape-time 0) with one window of the given size
// that runs a program, or an interactive shell, in a directory. The
// program runs under a small shell wrapper that notes the terminal's modes
// before and after it and its exit status, prints a line before and after
// it, and then keeps the pane open so that its screen can still be read.
// The server is killed when the object goes.
class TmuxSession {
  public:
    TmuxSession(const std::vector<std::string>& command, const std::filesystem::path& directory,
                TmuxOptions options = {});
    // An interactive shell (bash, prompt "$ ") instead of a program; the
    // program's modes and status are not noted then.
    struct InteractiveShell {};
    TmuxSession(InteractiveShell, const std::filesystem::path& directory, TmuxOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The lines that the wrapper prints around the program.
    static constexpr std::string_view kBeforeLine = "e2e: shell before the program";
    static constexpr std::string_view kAfterLine = "e2e: shell after the program";

    // Typing: text literally, or keys by tmux's names ("Enter", "Escape",
    // "KP8", "KPEnter", "M-a", "C-c", "F1", "BSpace", ...).
    void type(std::string_view text);
    void press(std::initializer_list<std::string_view> keys);
    // Pastes the text in one go (tmux's paste-buffer), as the terminal
    // pastes a clipboard: Plain as it stands, Bracketed inside the marks of
    // a bracketed paste where the program asked for them.
    enum class PasteMarks { Plain, Bracketed };
    void paste(std::string_view text, PasteMarks marks);
    // Types the answer to a question that has just appeared, after the pause
    // in which a person reads it: keys typed hard on the previous ones, or
    // on the question's showing, are taken for type-ahead and dropped.
    void answer(std::string_view text);
    void resize(int columns, int rows);
    // Closes the pane's terminal under the program, as when its window is closed.
    void hang_up();

    // A second terminal of the same server, with nothing on it but a
    // sleep: its device path, for a program's output to be sent there.
    std::string open_spare_terminal();
    std::string spare_screen() const;
    // Closes it, which hangs it up under whoever holds it open.
    void close_spare_terminal();

    // The screen as text, rows joined with "\n"; trailing blanks dropped.
    std::string screen() const;
    // The same, after the lines that have scrolled off its top, and with
    // the rows that a long line wrapped onto joined to it.
    std::string screen_with_history() const;
    std::vector<std::string> rows() const;
    // The cell at a row and column (0-based), with its attributes.
    Cell cell(int row, int column) const;
    // All of the screen's cells at once, rows as parse_escaped_capture gives them.
    std::vector<std::vector<Cell>> cells() const;
    Cursor cursor() const;
    // Whether the bell has sounded in the window.
    bool bell_rung() const;
    // Whether the pane is on its alternate screen, or its keypad or cursor
    // keys are in application mode.
    bool full_screen_modes_on() const;

    // Polls until the screen shows the text, or the condition holds.
    ::testing::AssertionResult wait_for_text(std::string_view text,
                                             std::chrono::milliseconds timeout = default_timeout());
    ::testing::AssertionResult wait_for_no_text(
        std::string_view text, std::chrono::milliseconds timeout = default_timeout());
    ::testing::AssertionResult wait_until(
        const std::function<bool(const std::string& screen)>& done, std::string_view what,
        std::chrono::milliseconds timeout = default_timeout());

    // Everything written to the terminal from now on, as it was written.
    void start_output_log();
    std::string output_log() const;

    // The program's exit status (128 + n for signal n) once it has ended;
    // none if it has not ended within the timeout.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = default_timeout());
    // The program's process, while it runs.
    std::optional<pid_t> program_pid() const;
    // The terminal's modes (stty -g) before and after the program.
    std::string modes_before() const;
    std::string modes_after() const;

  private:
    void start(const std::vector<std::string>& pane_command,
               const std::filesystem::path& directory);
    std::string tmux(const std::vector<std::string>& arguments) const;
    std::string read_work_file(std::string_view name) const;

    test_support::TempDir m_work;  // the socket, the modes, the exit status
    TmuxOptions m_options;
    std::string m_socket;
};

}  // namespace e2e
