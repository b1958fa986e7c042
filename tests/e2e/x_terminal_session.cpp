// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/x_terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a program in a real terminal emulator on a private Xvfb display, types at it through
// xdotool and reads back text or pixels. The constructor works in a fixed order: the X server, its
// display number, the emulator with the shell wrapper, then the window and its focus, which key
// presses depend on. From then on the work directory is the meeting point: the wrapper leaves its
// answers and exit status there, xterm appends its printed screens, and window dumps and error
// logs land beside them. Waiting is done by polling, and setup failures are thrown as exceptions.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Must agree with the 25 rows that emulator_command asks for: printed_screen cuts xterm's output
// into screens by this number, and Picture::cell divides the window's height by it.
constexpr std::size_t kRows = 25;
constexpr auto kPrintAgain = std::chrono::seconds(2);
// xterm's print action, bound to a key that no test types, writes the
// screen as plain text to the end of a file.
constexpr const char* kPrintKey = "ctrl+alt+shift+F12";
// How long a terminal may take to open its window, in seconds.
constexpr const char* kWindowWait = "60";

bool on_path(const std::string& program) {
    // The name arrives as $0, an argument, so the shell never parses it as part of the script.
    return run_without_terminal({"sh", "-c", "command -v \"$0\" >/dev/null", program}).status == 0;
}

// Starts a program that runs alongside the test, in a directory, its
// standard error to a file.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& directory,
            const std::filesystem::path& errors) {
    // The actions run in the child in the order they are added, so both files are opened before
    // the change of directory. The error file is opened for appending, so later messages do not
    // overwrite earlier ones.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> args;
    // posix_spawnp wants pointers to non-const characters. They point into argv's own strings,
    // which outlive the call, and the list has to end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly, 0 meaning success; the pid is meaningful
    // only then.
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// The display number that Xvfb writes once it is ready, from the pipe.
std::string read_display(int fd) {
    // Ends at the newline or at end of file. A server that dies before writing therefore yields an
    // empty string, which the constructor recognises as a display of just ":".
    std::string number;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number;
}

std::string wrapper() {
    // After the shift, "$@" is the program with its arguments. The text in before is printf's
    // format, so "\\033" in a C++ literal becomes an escape character here. The status is written
    // last and moved into place, so whoever sees the file finds a whole number in it and
    // answers-after already finished. The final sleep keeps the window open, so the last screen
    // can still be read.
    return "work=$1 answers=$2 before=$3; shift 3\n"
           "printf \"$before\"\n"
           "\"$answers\" > \"$work/answers-before\"\n"
           "\"$@\"\n"
           "status=$?\n"
           "\"$answers\" > \"$work/answers-after\"\n"
           "echo \"$status\" > \"$work/status.part\" && mv \"$work/status.part\" \"$work/status\"\n"
           "exec sleep 100000\n";
}

}  // namespace

std::optional<std::string> XTerminalSession::missing_programs(Emulator emulator) {
    std::string missing;
    for (const char* program :
         {"Xvfb", emulator == Emulator::Kitty ? "kitty" : "xterm", "xdotool", "xwd"}) {
        // With two programs lacking, the result reads like "Xvfb, xdotool", ready for a skip
        // message.
        if (!on_path(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return std::nullopt;
    return missing;
}

XTerminalSession::XTerminalSession(const std::vector<std::string>& command,
                                   const std::filesystem::path& directory,
                                   const std::string& answers, const std::string& before,
                                   Emulator emulator)
    : m_emulator(emulator) {
    // Xvfb inherits the write end under the same descriptor number, which is what -displayfd
    // names. The server picks a free display itself, so sessions can run side by side.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    m_server.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                          "-screen", "0", "1024x768x24"},
                         m_work.path(), m_work / "xvfb.errors");
    // With our copy of the write end closed, the read that follows meets end of file if Xvfb
    // exits, instead of blocking forever.
    close(fds[1]);
    m_display = ":" + read_display(fds[0]);
    close(fds[0]);
    if (m_display == ":") throw std::runtime_error("Xvfb did not start");

    std::vector<std::string> terminal = emulator_command();
    // The second "sh" becomes the wrapper's $0, so the work directory, answers and before are its
    // $1, $2 and $3. All this goes after the emulator's options, as xterm takes everything behind
    // -e as the command.
    for (const std::string& part : {std::string("sh"), std::string("-c"), wrapper(),
                                    std::string("sh"), m_work.path().string(), answers, before}) {
        terminal.push_back(part);
    }
    terminal.insert(terminal.end(), command.begin(), command.end());
    // env replaces itself with the emulator, so this pid is the terminal's own, and the window
    // search below can go by it.
    m_terminal.pid = spawn(terminal, directory, m_work / "terminal.errors");
    // Only a window that is mapped can take the focus: found before that,
    // it refuses it, and the keys go to the root window from then on.
    ProgramOutput window = run_without_terminal(
        on_display({"timeout", kWindowWait, "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                    std::to_string(m_terminal.pid)}));
    // The search may print several ids; the first is taken. None at all, after a timeout for
    // instance, leaves m_window empty.
    std::istringstream ids(window.out);
    ids >> m_window;
    if (m_window.empty()) {
        throw std::runtime_error("no terminal window: " +
                                 read_text_file(m_work / "terminal.errors"));
    }
    // press and type name no window to xdotool, so their keys go wherever the focus is.
    const ProgramOutput focus =
        run_without_terminal(on_display({"xdotool", "windowfocus", "--sync", m_window}));
    if (focus.status != 0) {
        throw std::runtime_error("the terminal's window refused the focus: " + focus.err);
    }
}

// Members go in reverse order of declaration: the terminal ends first, then the X server it draws
// on, then the work directory both write to. If the constructor throws, the members already built
// are cleaned up in the same way.
XTerminalSession::~XTerminalSession() = default;

XTerminalSession::Process::~Process() {
    // A pid of -1 means nothing was started; passed to kill, it would signal every process the
    // user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Reaps the child and holds back the next member's destruction until this process is gone.
    waitpid(pid, nullptr, 0);
}

std::vector<std::string> XTerminalSession::emulator_command() const {
    if (m_emulator == Emulator::Kitty) {
        return {"env",
                "DISPLAY=" + m_display,
                "LANG=C.UTF-8",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "kitty",
                "--config",
                "NONE",
                "-o",
                "allow_remote_control=yes",
                "--listen-on",
                "unix:" + (m_work / "kitty.socket").string(),
                "-o",
                "remember_window_size=no",
                "-o",
                "initial_window_width=80c",
                "-o",
                "initial_window_height=25c"};
    }
    // The xterm options serve the readers below: no inner border, so that the window divides
    // evenly into cells; a printer command that appends each print to one file; and prints without
    // attributes, so that the file holds plain text.
    const std::string screens = (m_work / "screens").string();
    return {"env",
            "DISPLAY=" + m_display,
            "LANG=C",
            "xterm",
            "-geometry",
            "80x25",
            "-b",
            "0",
            "-xrm",
            std::string("XTerm.vt100.translations: #override Ctrl Alt Shift <Key>F12: print()"),
            "-xrm",
            "XTerm*printerCommand: cat >> '" + screens + "'",
            "-xrm",
            "XTerm*printAttributes: 0",
            "-e"};
}

std::vector<std::string> XTerminalSession::on_display(std::vector<std::string> argv) const {
    // Sets DISPLAY for the one command, leaving the test's own environment alone.
    argv.insert(argv.begin(), {"env", "DISPLAY=" + m_display});
    return argv;
}

void XTerminalSession::press(std::initializer_list<std::string_view> keys) {
    std::vector<std::string> argv{"xdotool", "key"};
    for (std::string_view key : keys) argv.emplace_back(key);
    run_without_terminal(on_display(argv));
}

void XTerminalSession::type(std::string_view text) {
    run_without_terminal(on_display({"xdotool", "type", "--delay", "20", std::string(text)}));
}

std::string XTerminalSession::screen() {
    return m_emulator == Emulator::Kitty ? kitty_screen() : printed_screen();
}

// Empty until kitty listens.
std::string XTerminalSession::kitty_screen() const {
    const ProgramOutput text = run_without_terminal(
        {"kitty", "@", "--to", "unix:" + (m_work / "kitty.socket").string(), "get-text"});
    std::istringstream in(text.out);
    std::string shown;
    for (std::string line; std::getline(in, line);) {
        // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    return chomp(shown);
}

namespace {

uint32_t big_endian_word(const std::string& bytes, std::size_t at) {
    uint32_t word = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. Bytes 00 00
    // 01 E0 give 480.
    for (std::size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<uint8_t>(bytes[at + i]);
    return word;
}

// The fields of an XWD file's header (each a 32-bit word, most significant byte first).
enum XwdField {
    // The values are word positions, not byte offsets: picture() multiplies by 4, so kColours is
    // read from bytes 76 to 79.
    kHeaderSize = 0,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColours = 19,
};
constexpr std::size_t kXwdColourSize = 12;

// The 8-bit value of a pixel's colour under its mask.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    // Without a set bit the loop below would never end.
    if (mask == 0) return 0;
    uint32_t value = pixel & mask;
    // Moves the mask's lowest set bit down to bit 0 and the value with it: pixel 0x5FAA10 under
    // mask 0x00FF00 becomes 0xAA00, then 0xAA.
    while ((mask & 1) == 0) {
        mask >>= 1;
        value >>= 1;
    }
    return value & 0xFF;
}

}  // namespace

Picture Picture::cell(int row, int column) const {
    // Holds for a window without a border. At 480x325 pixels a cell is 6x13, and cell(12, 19)
    // starts at x = 114, y = 156.
    const int cell_width = width / 80;
    const int cell_height = height / static_cast<int>(kRows);
    Picture cell;
    cell.width = cell_width;
    cell.height = cell_height;
    for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < cell_width; ++x) {
            cell.pixels.push_back(at(column * cell_width + x, row * cell_height + y));
        }
    }
    return cell;
}

Picture XTerminalSession::picture() const {
    const std::filesystem::path shot = m_work / "window.xwd";
    const ProgramOutput dumped = run_without_terminal(
        on_display({"xwd", "-silent", "-id", m_window, "-out", shot.string()}));
    if (dumped.status != 0) throw std::runtime_error("xwd: " + dumped.err);
    const std::string bytes = read_text_file(shot);
    // Covers every header word read below, the last of which ends at byte 80.
    if (bytes.size() < 100) throw std::runtime_error("not a window dump");
    const auto field = [&](XwdField f) { return big_endian_word(bytes, 4 * static_cast<int>(f)); };
    if (field(kBitsPerPixel) != 32) throw std::runtime_error("a window dump not of 32-bit pixels");
    Picture picture;
    picture.width = static_cast<int>(field(kWidth));
    picture.height = static_cast<int>(field(kHeight));
    const std::size_t per_line = field(kBytesPerLine);
    // The pixels come after the header and the colour map, whose entries are skipped.
    const std::size_t start = field(kHeaderSize) + field(kColours) * kXwdColourSize;
    // Checked once here, so that the loops can index the rows without checks of their own.
    if (bytes.size() < start + per_line * static_cast<std::size_t>(picture.height)) {
        throw std::runtime_error("a window dump cut short");
    }
    const bool least_first = field(kByteOrder) == 0;
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
            // Rows are stepped by the dump's own line length, which may include padding beyond 4
            // bytes a pixel.
            const std::size_t at = start + y * per_line + 4 * x;
            uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                // Builds the pixel from its most significant byte down. Stored least first, 10 AA
                // 5F 00 is read from index 3 to 0 and gives 0x005FAA10.
                const auto byte = static_cast<uint8_t>(bytes[at + (least_first ? 3 - i : i)]);
                pixel = pixel << 8 | byte;
            }
            picture.pixels.push_back(channel(pixel, field(kRedMask)) << 16 |
                                     channel(pixel, field(kGreenMask)) << 8 |
                                     channel(pixel, field(kBlueMask)));
        }
    }
    return picture;
}

std::string XTerminalSession::printed_screen() {
    const std::filesystem::path screens = m_work / "screens";
    const auto whole_prints = [&] {
        std::vector<std::string> lines;
        std::istringstream in(read_text_file(screens));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Rounds down to whole screens, so a print still being written does not count: 60 lines
        // become 50.
        lines.resize(lines.size() / kRows * kRows);
        return lines;
    };
    // Prints pile up in the file, so a new one shows as more whole lines than there were before
    // the key.
    const std::size_t before = whole_prints().size();
    std::vector<std::string> lines;
    const Clock::time_point deadline = Clock::now() + default_timeout();
    // On a loaded machine a print can take longer than kPrintAgain: the key
    // is pressed again until a whole screen more has been printed.
    while (lines.size() <= before && Clock::now() < deadline) {
        run_without_terminal(on_display({"xdotool", "key", kPrintKey}));
        const Clock::time_point again = Clock::now() + kPrintAgain;
        while (lines.size() <= before && Clock::now() < again) {
            std::this_thread::sleep_for(kPollInterval);
            lines = whole_prints();
        }
    }
    if (lines.size() <= before) throw std::runtime_error("xterm printed no screen");
    std::string shown;
    // Takes the newest screen, as repeated presses may have added several: of 100 lines, those
    // from index 75 on.
    for (std::size_t i = lines.size() - kRows; i < lines.size(); ++i) {
        std::string& line = lines[i];
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    return chomp(shown);
}

::testing::AssertionResult XTerminalSession::wait_for_text(std::string_view text,
                                                           std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // The screen is read before the deadline is checked, so even a zero timeout gets one look.
        // With xterm each look is a print of its own, which can take up to default_timeout() and
        // throws if none comes.
        const std::string shown = screen();
        if (shown.find(text) != std::string::npos) return ::testing::AssertionSuccess();
        if (Clock::now() > deadline) {
            return ::testing::AssertionFailure()
                   << "timed out waiting for \"" << text << "\"; the screen:\n"
                   << shown;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::optional<int> XTerminalSession::wait_for_exit(std::chrono::milliseconds timeout) {
    // The file stays once written, so later calls return the same status at once.
    if (!wait_for_file(m_work / "status", timeout)) return std::nullopt;
    return std::stoi(read_text_file(m_work / "status"));
}

std::string XTerminalSession::answers_before() const {
    // Written before the program starts, so it is complete by the time the program has drawn
    // anything.
    return chomp(read_text_file(m_work / "answers-before"));
}

std::string XTerminalSession::answers_after() const {
    // Call after wait_for_exit has given a status: the wrapper finishes this file before it writes
    // that one.
    return chomp(read_text_file(m_work / "answers-after"));
}

}  // namespace e2e
