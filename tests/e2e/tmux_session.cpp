// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Each child started by run() inherits this process's environment through it, so the unsetenv in
// start() also takes effect for the tmux server launched afterwards.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
// Each poll in wait_until() starts a tmux process, so the interval also limits how many are
// spawned: at most about 40 a second.
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// Longer than the quiet that the program waits for before a fresh key.
constexpr auto kReadingPause = std::chrono::milliseconds(400);
// Used alone with -t, the session name means its current window, so the spare window must never
// become the current one.
constexpr const char* kTarget = "e2e";
constexpr const char* kSpare = "spare";
constexpr const char* kSpareTarget = "e2e:spare";

// The pane's program runs under this: $1 is the session's work directory,
// the rest the program and its arguments.
// A trap, not an ignored signal, so that Ctrl+C and Ctrl+\ still reach the
// program with their default actions, but leave the wrapper running.
std::string wrapper() {
    // The status is written last and under another name, then renamed: once "status" exists it is
    // complete, and the after line and "modes-after" are already there. The final sleep replaces
    // the shell and keeps the terminal open, so its screen can still be read after the program has
    // ended.
    return "work=$1; shift\n"
           "trap : INT QUIT\n"
           "printf '%s\\n' '" +
           std::string(TmuxSession::kBeforeLine) +
           "'\n"
           "stty -g > \"$work/modes-before\"\n"
           "\"$@\"\n"
           "status=$?\n"
           "stty -g > \"$work/modes-after\"\n"
           "printf '%s\\n' '" +
           std::string(TmuxSession::kAfterLine) +
           "'\n"
           "echo \"$status\" > \"$work/status.part\" && mv \"$work/status.part\" \"$work/status\"\n"
           "exec sleep 100000\n";
}

struct Output {
    // Stays -1 when the program was ended by a signal and so has no exit status of its own.
    int status = -1;
    std::string out;
};

// Runs a program with its standard output read back and its standard error
// appended to a file.
Output run(const std::vector<std::string>& argv, const std::string& error_path) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child's output goes into the pipe. Both original descriptors are closed in the child
    // afterwards, since it needs just the copy on its standard output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    // posix_spawnp wants pointers to non-const characters. They point into argv's strings, which
    // outlive the call, and the list must end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or the read loop below would never see the end of
    // the output.
    close(fds[1]);
    Output result;
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block on writing, and waiting for it first would never return.
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A newline at the end adds no empty last line, while empty lines in between are kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds the start of an env command line; the callers append more assignments or the program
// itself. LC_ALL and LC_CTYPE are removed because either would override LANG. The options' own
// entries come last, so they can replace LANG or TERM.
std::vector<std::string> environment_for(const TmuxOptions& options) {
    std::vector<std::string> command{"env",
                                     "-u",
                                     "LC_ALL",
                                     "-u",
                                     "LC_CTYPE",
                                     "-u",
                                     "LANGUAGE",
                                     "LANG=" + options.lang,
                                     "TERM=" + options.term};
    command.insert(command.end(), options.environment.begin(), options.environment.end());
    return command;
}

// One SGR sequence's parameters ("38;5;227") applied to the cell state.
void apply_sgr(std::string_view parameters, Cell& state) {
    // Starting with a single 0 makes an empty parameter list a reset, as the terminal standard has
    // it; "38;5;227" becomes 38, 5, 227. An omitted number between separators likewise counts as
    // 0.
    std::vector<int> codes{0};
    for (char c : parameters) {
        if (c >= '0' && c <= '9') {
            codes.back() = codes.back() * 10 + (c - '0');
        } else {
            codes.push_back(0);
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        int code = codes[i];
        // 38 and 48: "5;n" is a colour number, "2;r;g;b" a direct colour (not ours).
        auto extended_colour = [&] {
            // Moves i to the last parameter used, and the loop's own step then goes past it. For
            // 38, 5, 227 it returns 227 and skips two, so that 5 isn't taken for blink; for a
            // direct colour it returns -2 and skips the four numbers after 38.
            bool indexed = i + 2 < codes.size() && codes[i + 1] == 5;
            int colour = indexed ? codes[i + 2] : -2;
            i += indexed ? 2 : 4;
            return colour;
        };
        // Colours share one numbering: 0 to 7 normal, 8 to 15 bright, higher numbers from the
        // indexed form, -1 the terminal's default. So 33 gives 3 and 93 gives 11.
        if (code >= 30 && code <= 37) state.foreground = code - 30;
        if (code >= 90 && code <= 97) state.foreground = code - 90 + 8;
        if (code >= 40 && code <= 47) state.background = code - 40;
        if (code >= 100 && code <= 107) state.background = code - 100 + 8;
        switch (code) {
            case 0: {
                bool line_drawing = state.line_drawing;  // a character set, not an attribute
                state = Cell{};
                state.line_drawing = line_drawing;
                break;
            }
            case 1:
                state.bold = true;
                break;
            case 2:
                state.dim = true;
                break;
            case 4:
                state.underline = true;
                break;
            case 5:
                state.blink = true;
                break;
            case 7:
                state.reverse = true;
                break;
            case 8:
                state.hidden = true;
                break;
            case 22:
                // Code 22 means normal intensity, so it ends bold and dim together; neither has an
                // off code of its own here.
                state.bold = state.dim = false;
                break;
            case 24:
                state.underline = false;
                break;
            case 25:
                state.blink = false;
                break;
            case 27:
                state.reverse = false;
                break;
            case 28:
                state.hidden = false;
                break;
            case 38:
                state.foreground = extended_colour();
                break;
            case 39:
                state.foreground = -1;
                break;
            case 48:
                state.background = extended_colour();
                break;
            case 49:
                state.background = -1;
                break;
            default:
                break;
        }
    }
}

// Tells a character's byte count from its first byte: 0xE2, which begins the box-drawing
// characters, gives 3. A stray continuation byte (0x80 to 0xBF) counts as 1, so the parser still
// moves forward on malformed text.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// A file that can't be opened gives an empty string, just as an empty file does; callers that must
// tell them apart wait for the file first.
std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Removes all newlines at the end, not just one, so the empty rows at the bottom of a captured
// screen go too.
std::string chomp(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The program gets /dev/null as input, a pipe as output and a file for errors, so none of its
// three standard streams is a terminal. The error file is read back after run() has waited for the
// program to end.
ProgramOutput run_without_terminal(const std::vector<std::string>& argv) {
    test_support::TempDir work;
    std::string errors = (work / "stderr").string();
    Output result = run(argv, errors);
    return {result.status, result.out, read_text_file(errors)};
}

std::chrono::milliseconds default_timeout() {
    // An unset or empty variable selects the 20 seconds below; otherwise the value is taken as
    // whole seconds.
    if (const char* seconds = std::getenv("KLENTO_E2E_TIMEOUT_S"); seconds && *seconds) {
        return std::chrono::seconds(std::atoi(seconds));
    }
    return std::chrono::seconds(20);
}

::testing::AssertionResult wait_for_file(const std::filesystem::path& path,
                                         std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (Clock::now() > deadline) {
            return ::testing::AssertionFailure() << "timed out waiting for " << path;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return ::testing::AssertionSuccess();
}

// Turns "capture-pane -e" text into rows of cells. Escape sequences only change the running state,
// and each printed character becomes a copy of that state with its text filled in. The state
// carries on over line ends, because a capture may set an attribute on one row and leave it in
// force on the next.
std::vector<std::vector<Cell>> parse_escaped_capture(std::string_view captured) {
    std::vector<std::vector<Cell>> rows(1);
    Cell state;
    for (std::size_t i = 0; i < captured.size();) {
        auto c = static_cast<unsigned char>(captured[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
            // A control sequence runs up to its first byte from 0x40 to 0x7E. Only those ending in
            // "m" change attributes; others are skipped whole. If the end is missing, end reaches
            // the size of the text and the outer loop stops.
            std::size_t end = i + 2;
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E))
                ++end;
            if (end < captured.size() && captured[end] == 'm') {
                apply_sgr(captured.substr(i + 2, end - i - 2), state);
            }
            i = end + 1;
        } else if (c == 0x1B && i + 2 < captured.size() && captured[i + 1] == '(') {
            // ESC ( 0 selects the line-drawing character set, and any other letter, such as B for
            // ASCII, leaves it. The cell keeps the plain letter as its text, so a "q" with
            // line_drawing set stands for a horizontal line.
            state.line_drawing = captured[i + 2] == '0';
            i += 3;
        } else if (c == 0x0E || c == 0x0F) {
            // Shift out (0x0E) and shift in (0x0F) are the other way of switching character sets.
            state.line_drawing = c == 0x0E;
            ++i;
        } else if (c == 0x1B) {
            i += 2;
        } else {
            Cell cell = state;
            // substr stops at the end of the capture, so a character cut short gives a shorter
            // text, and i then advances by the bytes really taken.
            cell.text = std::string(captured.substr(i, utf8_length(c)));
            rows.back().push_back(cell);
            i += cell.text.size();
        }
    }
    // The newline after the last line has opened one row too many. Empty input likewise gives no
    // rows at all.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command,
                         const std::filesystem::path& directory, TmuxOptions options)
    : m_options(std::move(options)) {
    std::vector<std::string> pane = environment_for(m_options);
    // After "sh -c script", the next word becomes $0 and the one after it $1. The second "sh" is
    // therefore just a name, and the work directory is what the wrapper shifts off before running
    // the rest as "$@".
    pane.insert(pane.end(), {"sh", "-c", wrapper(), "sh", m_work.path().string()});
    pane.insert(pane.end(), command.begin(), command.end());
    start(pane, directory);
}

TmuxSession::TmuxSession(InteractiveShell, const std::filesystem::path& directory,
                         TmuxOptions options)
    : m_options(std::move(options)) {
    std::vector<std::string> pane = environment_for(m_options);
    // The first two entries are still assignments for env, which runs bash as the first word
    // without an equals sign. No wrapper runs here, so no status or modes files are written, and
    // wait_for_exit() would time out.
    pane.insert(pane.end(), {"PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i"});
    start(pane, directory);
}

void TmuxSession::start(const std::vector<std::string>& pane_command,
                        const std::filesystem::path& directory) {
    // Started from inside tmux, the server must not take this one for its parent.
    unsetenv("TMUX");
    // Has to be set before the first tmux() call, which passes it on. A socket in the work
    // directory gives each session its own server, apart from the user's and from other tests.
    m_socket = (m_work.path() / "tmux.socket").string();
    // One invocation with ";" between its commands: the options are in force before the window is
    // created, and the server isn't left without a session, when it would exit. With the status
    // line off, the program gets all the requested rows; escape-time 0 makes tmux pass a lone Esc
    // on without waiting.
    std::vector<std::string> arguments{"start-server",
                                       ";",
                                       "set-option",
                                       "-g",
                                       "escape-time",
                                       "0",
                                       ";",
                                       "set-option",
                                       "-g",
                                       "default-terminal",
                                       m_options.term,
                                       ";",
                                       "set-option",
                                       "-g",
                                       "status",
                                       "off",
                                       ";",
                                       "set-option",
                                       "-g",
                                       "remain-on-exit",
                                       "on",
                                       ";",
                                       "set-option",
                                       "-g",
                                       "extended-keys",
                                       m_options.extended_keys ? "on" : "off",
                                       ";",
                                       "new-session",
                                       "-d",
                                       "-s",
                                       kTarget,
                                       "-x",
                                       std::to_string(m_options.columns),
                                       "-y",
                                       std::to_string(m_options.rows),
                                       "-c",
                                       directory.string()};
    // These must come last: new-session takes the words after its options as the command to run in
    // the pane.
    arguments.insert(arguments.end(), pane_command.begin(), pane_command.end());
    tmux(arguments);
}

TmuxSession::~TmuxSession() {
    // tmux() throws on failure, and an exception leaving a destructor would end the whole test
    // program.
    try {
        tmux({"kill-server"});
    } catch (const std::exception&) {
        // The server may have gone already.
    }
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
    // Reading /dev/null as the configuration keeps the user's own tmux settings from changing what
    // the tests see.
    std::vector<std::string> argv{"tmux", "-S", m_socket, "-f", "/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string errors = (m_work.path() / "tmux.errors").string();
    Output result = run(argv, errors);
    if (result.status != 0) {
        throw std::runtime_error("tmux " + arguments.front() +
                                 " failed: " + read_text_file(errors));
    }
    return result.out;
}

void TmuxSession::paste(std::string_view text, PasteMarks marks) {
    // From a file: the command line of set-buffer cannot hold a long text.
    const std::filesystem::path file = m_work.path() / "paste";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // tmux loads it.
    std::ofstream(file, std::ios::binary) << text;
    tmux({"load-buffer", "-b", "e2e-paste", file.string()});
    // -d deletes the buffer once pasted. With -p, tmux adds the bracketing marks only if the
    // program has switched bracketed paste on.
    std::vector<std::string> arguments{"paste-buffer", "-d", "-b", "e2e-paste", "-t", kTarget};
    if (marks == PasteMarks::Bracketed) arguments.emplace_back("-p");
    tmux(arguments);
}

void TmuxSession::answer(std::string_view text) {
    std::this_thread::sleep_for(kReadingPause);
    type(text);
}

void TmuxSession::type(std::string_view text) {
    // -l sends the text literally: "Enter" arrives as five letters here, but as the key when given
    // to press().
    tmux({"send-keys", "-t", kTarget, "-l", std::string(text)});
}

void TmuxSession::press(std::initializer_list<std::string_view> keys) {
    std::vector<std::string> arguments{"send-keys", "-t", kTarget};
    for (std::string_view key : keys) arguments.emplace_back(key);
    tmux(arguments);
}

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-t", kTarget, "-x", std::to_string(columns), "-y",
          std::to_string(rows)});
}

// Closing the pane takes the terminal away from the program. Unless the spare window is open, this
// was the session's last pane, so later calls that need the session throw.
void TmuxSession::hang_up() {
    tmux({"kill-pane", "-t", kTarget});
}

std::string TmuxSession::open_spare_terminal() {
    // -d leaves the program's window current, which calls using kTarget rely on. The colon after
    // the session name lets tmux pick a free window index.
    tmux({"new-window", "-d", "-t", std::string(kTarget) + ":", "-n", kSpare, "exec sleep 100000"});
    return chomp(tmux({"display-message", "-p", "-t", kSpareTarget, "#{pane_tty}"}));
}

std::string TmuxSession::spare_screen() const {
    return chomp(tmux({"capture-pane", "-p", "-t", kSpareTarget}));
}

void TmuxSession::close_spare_terminal() {
    tmux({"kill-window", "-t", kSpareTarget});
}

// Returns plain text without attributes. Empty rows at the bottom are cut off, so it can have
// fewer lines than the terminal has rows.
std::string TmuxSession::screen() const {
    return chomp(tmux({"capture-pane", "-p", "-t", kTarget}));
}

std::string TmuxSession::screen_with_history() const {
    // "-S -" starts at the oldest line of the history, and -J joins lines the terminal wrapped, so
    // long output can be searched as it was written.
    return chomp(tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", kTarget}));
}

std::vector<std::string> TmuxSession::rows() const {
    return split_lines(screen());
}

std::vector<std::vector<Cell>> TmuxSession::cells() const {
    return parse_escaped_capture(tmux({"capture-pane", "-p", "-e", "-t", kTarget}));
}

// A position past the captured text counts as a blank in default colours, since tmux leaves out
// unused cells at the end of a row.
Cell TmuxSession::cell(int row, int column) const {
    const std::vector<std::vector<Cell>> cells = this->cells();
    if (row < static_cast<int>(cells.size()) && column < static_cast<int>(cells[row].size())) {
        return cells[row][column];
    }
    Cell blank;
    blank.text = " ";
    return blank;
}

Cursor TmuxSession::cursor() const {
    // tmux prints the three values as, say, "5 10 1": column 5, row 10, cursor shown. Both
    // positions count from 0.
    std::istringstream in(
        tmux({"display-message", "-p", "-t", kTarget, "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
    Cursor cursor;
    int flag = 0;
    in >> cursor.column >> cursor.row >> flag;
    cursor.visible = flag != 0;
    return cursor;
}

bool TmuxSession::bell_rung() const {
    return chomp(tmux({"display-message", "-p", "-t", kTarget, "#{window_bell_flag}"})) == "1";
}

bool TmuxSession::full_screen_modes_on() const {
    // The three flags are printed side by side, so "100" means only the alternate screen is on.
    // Any one of them is enough for true, which makes false the proof that a program has left them
    // all off.
    return chomp(tmux({"display-message", "-p", "-t", kTarget,
                       "#{alternate_on}#{keypad_flag}#{keypad_cursor_flag}"})) != "000";
}

::testing::AssertionResult TmuxSession::wait_until(
    const std::function<bool(const std::string& screen)>& done, std::string_view what,
    std::chrono::milliseconds timeout) {
    // The screen is tested before the time is checked, so even a zero timeout gets one try, and
    // the failure message shows the very screen that was last tested.
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        std::string shown = screen();
        if (done(shown)) return ::testing::AssertionSuccess();
        if (Clock::now() > deadline) {
            return ::testing::AssertionFailure()
                   << "timed out waiting for " << what << "; the screen:\n"
                   << shown;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

::testing::AssertionResult TmuxSession::wait_for_text(std::string_view text,
                                                      std::chrono::milliseconds timeout) {
    // The search runs over the whole screen with a newline between rows, so a text that wraps onto
    // the next row isn't found.
    return wait_until(
        [&](const std::string& shown) { return shown.find(text) != std::string::npos; },
        "\"" + std::string(text) + "\"", timeout);
}

::testing::AssertionResult TmuxSession::wait_for_no_text(std::string_view text,
                                                         std::chrono::milliseconds timeout) {
    return wait_until(
        [&](const std::string& shown) { return shown.find(text) == std::string::npos; },
        "\"" + std::string(text) + "\" to go", timeout);
}

// Gives the program's status as the shell saw it; a program killed by a signal shows as 128 plus
// the signal number, so 130 for Ctrl+C. No value means the time ran out.
std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
    if (!wait_for_file(m_work / "status", timeout)) return std::nullopt;
    return std::stoi(read_work_file("status"));
}

std::optional<pid_t> TmuxSession::program_pid() const {
    // The pane's process is the shell, since env replaces itself with it, and the program is that
    // shell's first child, as Linux lists it under /proc. After the program ends, the wrapper
    // becomes sleep and has no child, so there is no value.
    std::string shell = chomp(tmux({"display-message", "-p", "-t", kTarget, "#{pane_pid}"}));
    std::istringstream children(read_text_file("/proc/" + shell + "/task/" + shell + "/children"));
    pid_t pid = 0;
    if (children >> pid) return pid;
    return std::nullopt;
}

void TmuxSession::start_output_log() {
    // Records what the pane prints from now on, escape sequences included. With -o a second call
    // would close the pipe instead of opening another, so call this once per session.
    tmux({"pipe-pane", "-o", "-t", kTarget, "cat >> '" + (m_work / "output").string() + "'"});
}

std::string TmuxSession::output_log() const {
    return read_text_file(m_work / "output");
}

// "stty -g" prints all the terminal settings as one string, so comparing this with modes_after()
// shows whether the program restored them. The second is complete once wait_for_exit() has
// returned a value.
std::string TmuxSession::modes_before() const {
    return read_work_file("modes-before");
}
std::string TmuxSession::modes_after() const {
    return read_work_file("modes-after");
}

std::string TmuxSession::read_work_file(std::string_view name) const {
    return chomp(read_text_file(m_work / name));
}

}  // namespace e2e
