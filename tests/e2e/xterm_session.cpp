// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/xterm_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a command inside an xterm on an Xvfb display of its own, so that a test can type to it and
// look at what it shows. The constructor starts the server, then xterm with a shell script around
// the command, then finds and focuses the window; every later call depends on the display and
// window it stored. Keys go in through xdotool, and the screen comes back either as text that
// xterm prints or as pixels from xwd. The script and xterm hand their results over as files in the
// session's work directory.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Must agree with the 80x25 geometry given to xterm: screen() cuts the printed file into screens
// of this many lines.
constexpr std::size_t kRows = 25;
constexpr auto kPrintAgain = std::chrono::seconds(2);
// xterm's print action, bound to a key that no test types, writes the
// screen as plain text to the end of a file.
constexpr const char* kPrintKey = "ctrl+alt+shift+F12";

bool on_path(const std::string& program) {
    // The name arrives as $0 and not as part of the script, so the shell never parses it.
    return run_without_terminal({"sh", "-c", "command -v \"$0\" >/dev/null", program}).status == 0;
}

// Starts a program that runs alongside the test, in a directory, its
// standard error to a file.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& directory,
            const std::filesystem::path& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the child in the order they were added, so a relative path for the errors
    // file is opened before the directory changes. The test's own directory stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// The display number that Xvfb writes once it is ready, from the pipe.
std::string read_display(int fd) {
    // Stays empty if the pipe ends before any digit, which is how a server that died early shows
    // itself.
    std::string number;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number;
}

// An XWD file's header: big-endian 32-bit words, of which these count here.
enum XwdHeader {
    kHeaderSize = 0,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColourCount = 19,
    kHeaderWords = 25,
};
constexpr std::size_t kXwdColourSize = 12;

uint32_t big_endian_word(const std::string& bytes, std::size_t at) {
    uint32_t word = 0;
    // Without the cast to unsigned, a byte of 80h or more could be sign-extended and set all the
    // higher bits of the word.
    for (std::size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<uint8_t>(bytes[at + i]);
    return word;
}

// The colour under a mask, as eight bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    // A zero mask has no lowest set bit, so the search below would find no end.
    if (mask == 0) return 0;
    int shift = 0;
    while ((mask >> shift & 1) == 0) ++shift;
    const uint32_t value = (pixel & mask) >> shift;
    const uint32_t most = mask >> shift;
    // Scales the mask's full range to 0-255: under mask 7C00h a value of 16 gives 16 * 255 / 31 =
    // 131, and 31 gives 255. An eight-bit mask leaves the value unchanged.
    return value * 0xFF / most;
}

// A window dump of 32 bits a pixel, as Xvfb's depth 24 gives it.
Picture picture_of_xwd(const std::string& bytes) {
    if (bytes.size() < kHeaderWords * 4) throw std::runtime_error("not a window dump");
    auto word = [&](int index) {
        return big_endian_word(bytes, static_cast<std::size_t>(index) * 4);
    };
    if (word(kBitsPerPixel) != 32) throw std::runtime_error("a window dump not of 32-bit pixels");
    Picture picture;
    picture.width = static_cast<int>(word(kWidth));
    picture.height = static_cast<int>(word(kHeight));
    // The pixels follow the header and the colour table. The header states its own size, which can
    // exceed the 25 fixed words: 107 bytes and 256 colours put the first pixel at 107 + 256 * 12 =
    // 3179.
    const std::size_t start = word(kHeaderSize) + word(kColourCount) * kXwdColourSize;
    // Rows are stepped by this stated length and not by width * 4, as a row may end in padding.
    const std::size_t line = word(kBytesPerLine);
    if (bytes.size() < start + line * static_cast<std::size_t>(picture.height)) {
        throw std::runtime_error("a window dump cut short");
    }
    const bool most_significant_first = word(kByteOrder) == 1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at =
                start + static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * 4;
            uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto byte = static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i]));
                pixel |= most_significant_first ? byte << (8 * (3 - i)) : byte << (8 * i);
            }
            picture.pixels.push_back(channel(pixel, word(kRedMask)) << 16 |
                                     channel(pixel, word(kGreenMask)) << 8 |
                                     channel(pixel, word(kBlueMask)));
        }
    }
    return picture;
}

// The script xterm runs. The status file comes last and by a rename, so whoever sees it finds a
// whole number in it and the second answers already written. The long sleep keeps xterm open, and
// its screen readable, after the command has ended.
std::string wrapper() {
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

// Divides the window evenly into 80 by 25 cells, which holds because xterm is started with no
// inner border. In a 480x325 window a cell is 6x13, and cell(2, 3) starts at x 18, y 26.
Picture Picture::cell(int row, int column) const {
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

std::optional<std::string> XtermSession::missing_programs() {
    std::string missing;
    for (const char* program : {"Xvfb", "xterm", "xdotool", "xwd"}) {
        if (!on_path(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return std::nullopt;
    return missing;
}

XtermSession::XtermSession(const std::vector<std::string>& command,
                           const std::filesystem::path& directory, const std::string& answers,
                           const std::string& before) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // Xvfb picks a free display number itself and writes it to the inherited descriptor, so
    // sessions running side by side do not collide.
    m_server.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                          "-screen", "0", "1024x768x24"},
                         m_work.path(), m_work / "xvfb.errors");
    // While this end stayed open here, read_display would wait forever on a server that exits
    // without writing.
    close(fds[1]);
    m_display = ":" + read_display(fds[0]);
    close(fds[0]);
    if (m_display == ":") throw std::runtime_error("Xvfb did not start");

    const std::string screens = (m_work / "screens").string();
    // env replaces itself with xterm, so the pid that spawn returns is xterm's own, as the window
    // search below needs. Prints are appended to one file, which lets screen() tell a new one by
    // the growing line count.
    std::vector<std::string> xterm{
        "env",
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
        "-e",
        "sh",
        "-c",
        wrapper(),
        "sh",
        m_work.path().string(),
        answers,
        before};
    // Whatever follows the three fixed arguments is what the script has left after its shift, and
    // runs as the command.
    xterm.insert(xterm.end(), command.begin(), command.end());
    m_xterm.pid = spawn(xterm, directory, m_work / "xterm.errors");
    ProgramOutput window = run_without_terminal(
        on_display({"xdotool", "search", "--sync", "--pid", std::to_string(m_xterm.pid)}));
    std::istringstream ids(window.out);
    ids >> m_window;
    if (m_window.empty()) throw std::runtime_error("no xterm window: " + window.err);
    // Keys are sent without naming a window, so they reach xterm only while it has the focus.
    run_without_terminal(on_display({"xdotool", "windowfocus", "--sync", m_window}));
}

XtermSession::~XtermSession() = default;

XtermSession::Process::~Process() {
    // A pid of 0 or -1 would make kill signal a whole group of processes, so a program that never
    // started is skipped.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Waits until the program is gone, leaving no zombie behind.
    waitpid(pid, nullptr, 0);
}

std::vector<std::string> XtermSession::on_display(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"env", "DISPLAY=" + m_display});
    return argv;
}

void XtermSession::press(std::initializer_list<std::string_view> keys) {
    std::vector<std::string> argv{"xdotool", "key"};
    for (std::string_view key : keys) argv.emplace_back(key);
    run_without_terminal(on_display(argv));
}

void XtermSession::type(std::string_view text) {
    run_without_terminal(on_display({"xdotool", "type", "--delay", "20", std::string(text)}));
}

Picture XtermSession::picture() const {
    const std::filesystem::path dump = m_work / "window.xwd";
    const ProgramOutput dumped = run_without_terminal(
        on_display({"xwd", "-silent", "-id", m_window, "-out", dump.string()}));
    // Checked before reading, since the dump of an earlier call may still lie under the same name.
    if (dumped.status != 0) throw std::runtime_error("xwd: " + dumped.err);
    std::ifstream in(dump, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return picture_of_xwd(bytes);
}

std::string XtermSession::screen() {
    const std::filesystem::path screens = m_work / "screens";
    const auto whole_prints = [&] {
        std::vector<std::string> lines;
        std::istringstream in(read_text_file(screens));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Drops a print still being written: 60 lines become 60 / 25 * 25 = 50.
        lines.resize(lines.size() / kRows * kRows);
        return lines;
    };
    // Counted before the key is pressed, so that an older screen is not returned as the current
    // one.
    const std::size_t before = whole_prints().size();
    std::vector<std::string> lines;
    const Clock::time_point deadline = Clock::now() + default_timeout();
    // On a loaded machine the X server can drop the print key: it is pressed
    // again until a whole screen more has been printed.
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
    // Only the newest screen counts; a repeated key press may have printed several.
    for (std::size_t i = lines.size() - kRows; i < lines.size(); ++i) {
        std::string& line = lines[i];
        // For a blank line the search gives npos, and adding 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    return chomp(shown);
}

::testing::AssertionResult XtermSession::wait_for_text(std::string_view text,
                                                       std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const std::string shown = screen();
        if (shown.find(text) != std::string::npos) return ::testing::AssertionSuccess();
        // Tested after a look at the screen, so even a zero timeout looks once. A slow screen()
        // can carry the wait past the deadline.
        if (Clock::now() > deadline) {
            return ::testing::AssertionFailure()
                   << "timed out waiting for \"" << text << "\"; the screen:\n"
                   << shown;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::optional<int> XtermSession::wait_for_exit(std::chrono::milliseconds timeout) {
    // No status file within the timeout gives nullopt, which means the command, or the script
    // around it, has not finished.
    if (!wait_for_file(m_work / "status", timeout)) return std::nullopt;
    return std::stoi(read_text_file(m_work / "status"));
}

std::string XtermSession::answers_before() const {
    return chomp(read_text_file(m_work / "answers-before"));
}

// Complete once wait_for_exit has returned a status, because the script writes this file first.
std::string XtermSession::answers_after() const {
    return chomp(read_text_file(m_work / "answers-after"));
}

}  // namespace e2e
