// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal machine in real terminals: tmux with several TERM types,
// driving the probe program and, through it, the harness itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sanitizers.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

// Runs a probe program in tmux and compares what tmux reports with fixed expectations: text,
// colours and styles by cell, the cursor, the bell, exit statuses and terminal modes. The
// fixture's start() replaces the session and waits for the probe's title, so a test begins with a
// drawn screen. The probe prints the keys it reads as numbered lines, and m_keys has to stay in
// step with those numbers. Tests that end the probe take its exit status first and then check that
// the shell's screen and modes are back. Where the probe needs a shell around it, or is to refuse
// the terminal, the test creates the session without start().
constexpr const char* kProbe = TERMINAL_PROBE_PATH;
constexpr const char* kTitle = "terminal probe";

// The VGA colours as xterm-256 colour numbers, and in ANSI order.
const int kXterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The two orders differ in which bit is red and which is blue, so bits 0 and 2 change places: VGA
// 1 (blue) is ANSI 4, VGA 6 is ANSI 3, while 2 (green) and 5 (magenta) stay as they are.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The keystroke is character code and scan code, both in hex, as the probe prints them: "61:1E" is
// character 61h from the key with scan code 1Eh.
struct KeyCase {
    const char* key;  // tmux's name, or text typed literally when it starts with "="
    const char* keystroke;
};

// GoogleTest makes a new fixture for each test, so the directory is fresh and the key count starts
// at 0.
class TerminalTest : public ::testing::Test {
  protected:
    // The probe in tmux, once it has drawn its screen.
    TmuxSession& start(TmuxOptions options = {}) {
        // emplace() destroys an earlier session before it makes the new one, so a reference from a
        // previous start() is dead after this. The key count is not reset here: a test that counts
        // keys in a second probe sets m_keys to 0 itself.
        m_session.emplace(std::vector<std::string>{kProbe}, m_dir.path(), std::move(options));
        // EXPECT, since a fatal assertion compiles only in a function returning void. When the
        // title does not come, the failure is recorded and the test still gets its session.
        EXPECT_TRUE(m_session->wait_for_text(kTitle));
        return *m_session;
    }

    // Presses a key and waits for the probe to show the keystroke it read.
    ::testing::AssertionResult press_and_expect(std::string_view key, std::string_view keystroke) {
        // Counted before the wait, because the probe's first key is number 1. The number also
        // tells equal keys apart: c pressed twice gives "key 1: 63:2E" and then "key 2: 63:2E", so
        // the second wait cannot be met by the first line.
        ++m_keys;
        m_session->press({key});
        return expect_key(keystroke);
    }
    ::testing::AssertionResult type_and_expect(std::string_view text, std::string_view keystroke) {
        // Adds one however long the text is, so the text has to amount to a single keystroke: é is
        // two bytes in UTF-8 but one key.
        ++m_keys;
        m_session->type(text);
        return expect_key(keystroke);
    }
    ::testing::AssertionResult expect_key(std::string_view keystroke) {
        // Leaves the count alone. A test that sends several keys straight through the session sets
        // m_keys to the number of the key it wants to see, then calls this.
        return m_session->wait_for_text("key " + std::to_string(m_keys) + ": " +
                                        std::string(keystroke));
    }

    // After the probe has ended: the shell's screen and modes are back. A
    // sanitizer's report of a crash may have scrolled the screen since.
    enum class CrashReport { None, MayFollow };
    // The ASSERT inside leaves this helper but not the test that called it.
    void expect_terminal_restored(CrashReport report = CrashReport::None) {
        // The shell prints this line once the program is over, so the screen captured next is the
        // one left behind and not the probe's last frame.
        ASSERT_TRUE(m_session->wait_for_text(TmuxSession::kAfterLine));
        std::string shown = m_session->screen();
        if (report == CrashReport::None) {
            // rfind() from position 0 can match only at the very start, so this says that the
            // shell's first line is still at the top of the screen.
            EXPECT_EQ(shown.rfind(TmuxSession::kBeforeLine, 0), 0u) << shown;
        }
        EXPECT_EQ(shown.find(kTitle), std::string::npos) << shown;
        EXPECT_EQ(m_session->modes_after(), m_session->modes_before());
        EXPECT_TRUE(m_session->cursor().visible);
        EXPECT_FALSE(m_session->full_screen_modes_on());
    }

    // The array is taken by reference so that its length n is deduced and the loop covers the
    // whole table.
    template <std::size_t n>
    void expect_keys(const KeyCase (&keys)[n]) {
        // The first failure ends the loop: a key that the probe did not read would put the count
        // one ahead, and the later keys would fail for that reason alone.
        for (const KeyCase& k : keys) {
            std::string_view key = k.key;
            // A lone "=" is still a key name; "=é" loses its first character and é is typed
            // literally.
            if (key.size() > 1 && key[0] == '=') {
                ASSERT_TRUE(type_and_expect(key.substr(1), k.keystroke))
                    << "typed " << key.substr(1);
            } else {
                ASSERT_TRUE(press_and_expect(key, k.keystroke)) << "pressed " << key;
            }
        }
    }

    // Declared before the session, so it is destroyed after it: the program's working directory
    // outlives the program's terminal.
    test_support::TempDir m_dir;
    std::optional<TmuxSession> m_session;
    // Number of the last key expected from the probe that is running now.
    int m_keys = 0;
};

TEST_F(TerminalTest, ShowsTheVgaColoursExactlyWith256Colours) {
    for (const char* term : {"tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        TmuxSession& s = start({.term = term});
        EXPECT_EQ(s.rows()[0], "terminal probe      adapter VGA");
        // Row 1 holds one cell for each foreground colour, with the colour's number as its column,
        // on black.
        for (int i = 0; i < 16; ++i) {
            Cell c = s.cell(1, i);
            EXPECT_EQ(c.foreground, kXterm[i]) << "foreground " << i;
            EXPECT_EQ(c.background, 16) << "foreground " << i;
            // Brightness has to come from the colour number alone: colour 9 is 63, not a bold 19.
            EXPECT_FALSE(c.bold);
        }
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(s.cell(2, i).background, kXterm[i]) << "background " << i;
            EXPECT_EQ(s.cell(2, i).foreground, 231) << "background " << i;
        }
        Cell title = s.cell(4, 10);
        EXPECT_EQ(title.text, "T");
        // Yellow on blue: 227 is kXterm[14] and 19 is kXterm[1].
        EXPECT_EQ(title.foreground, 227);
        EXPECT_EQ(title.background, 19);
        EXPECT_FALSE(title.blink);
        Cell blink = s.cell(4, 0);
        EXPECT_TRUE(blink.blink);
        // Light grey, kXterm[7]: the blink bit must not turn into a brighter colour.
        EXPECT_EQ(blink.foreground, 248);
    }
}

TEST_F(TerminalTest, ShowsCodePage437Glyphs) {
    TmuxSession& s = start();
    EXPECT_EQ(s.rows()[3], "╔═╗║╚╝┌─┐│└┘ ☺↑↓◄«  ⌂X");
    // The last cell of the last row is drawn without scrolling the screen.
    EXPECT_EQ(s.rows()[24], std::string(70, ' ') + "bottom   !");
    // Writing the last column of the last row makes many terminals scroll, which would have pushed
    // this row off the top.
    EXPECT_EQ(s.rows()[0], "terminal probe      adapter VGA");
}

TEST_F(TerminalTest, FallsBackToTheTerminalsLineDrawingWithoutUtf8) {
    TmuxSession& s = start({.lang = "C"});
    // In the line-drawing set l, q, k, x, m and j are corners and lines, so the double frame comes
    // out as the same letters as the single one. The "-" and "." in columns 14 and 15 are that
    // set's up and down arrows, while "o" and "<" are plain characters.
    EXPECT_EQ(s.rows()[3], "lqkxmjlqkxmj o-.<<  ^X");
    for (int column : {0, 1, 5, 11, 14, 15}) {
        EXPECT_TRUE(s.cell(3, column).line_drawing) << "column " << column;
    }
    for (int column : {12, 13, 16, 17}) {
        EXPECT_FALSE(s.cell(3, column).line_drawing) << "column " << column;
    }
}

TEST_F(TerminalTest, UsesTheSixteenAnsiColoursWhereThatIsAll) {
    // A terminal description like xterm's but with 16 colours, made here.
    test_support::TempDir terminfo;
    // infocmp prints the xterm-256color entry, sed renames it and lowers its colours to 16 and its
    // pairs to 256 (16 by 16), and tic compiles it into the temporary directory. The "sh" after
    // the script becomes $0, which makes the directory $1.
    ProgramOutput made = run_without_terminal(
        {"sh", "-c",
         "infocmp -x xterm-256color | sed -e '1,/^xterm-256color|/s/^xterm-256color|[^,]*,/"
         "klento-16color|xterm with 16 colours,/' -e 's/colors#[0-9x]*/colors#16/'"
         " -e 's/pairs#[0-9x]*/pairs#256/' > \"$1/source\" && tic -x -o \"$1\" \"$1/source\"",
         "sh", terminfo.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;

    // TERMINFO makes the new entry findable without installing it on the system.
    TmuxSession& s =
        start({.term = "klento-16color", .environment = {"TERMINFO=" + terminfo.path().string()}});
    for (int i = 0; i < 16; ++i) {
        Cell c = s.cell(1, i);
        // The low three bits change order and bit 3 adds 8: colour 14 gives kAnsi[6] + 8 = 11, and
        // colour 9 gives 4 + 8 = 12.
        EXPECT_EQ(c.foreground, kAnsi[i & 7] + (i & 8)) << "foreground " << i;
        EXPECT_EQ(c.background, 0) << "foreground " << i;
        EXPECT_FALSE(c.bold) << "foreground " << i;
    }
    Cell title = s.cell(4, 10);
    EXPECT_EQ(title.foreground, 11);
    EXPECT_EQ(title.background, 4);
}

// Entries of 8 colours that a user sets on purpose (xterm and screen alone
// get the 256 that tmux says it shows).
TEST_F(TerminalTest, UsesEightColoursAndBoldWhereTermSaysEight) {
    for (const char* term : {"xterm-new", "screen-bce"}) {
        SCOPED_TRACE(term);
        TmuxSession& s = start({.term = term});
        for (int i = 0; i < 16; ++i) {
            Cell c = s.cell(1, i);
            EXPECT_EQ(c.foreground, kAnsi[i & 7]) << "foreground " << i;
            // With eight colours the bright half can differ only by bold: colour 12 is ANSI 1 in
            // bold, colour 4 the same without it.
            EXPECT_EQ(c.bold, i >= 8) << "foreground " << i;
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(s.cell(2, i).background, kAnsi[i]) << "background " << i;
        Cell title = s.cell(4, 10);
        EXPECT_EQ(title.foreground, 3);
        EXPECT_EQ(title.background, 4);
        EXPECT_TRUE(title.bold);
        EXPECT_TRUE(s.cell(4, 0).blink);
        EXPECT_EQ(s.rows()[0], "terminal probe      adapter VGA");
    }
}

TEST_F(TerminalTest, ShowsAttributesAsAMonochromeAdapterWithoutColours) {
    TmuxSession& s = start({.term = "vt100"});
    // The probe reports a different adapter here, which is why the cells below are checked for
    // styles and not for colours.
    EXPECT_EQ(s.rows()[0], "terminal probe      adapter MDA");
    EXPECT_TRUE(s.cell(4, 20).reverse);    // 70h
    EXPECT_TRUE(s.cell(4, 30).underline);  // 01h
    EXPECT_TRUE(s.cell(4, 40).bold);       // 0Fh
    EXPECT_TRUE(s.cell(4, 0).blink);       // 87h
    // 87h has the blink bit 80h but not the intensity bit 08h, so it blinks without being bold.
    EXPECT_FALSE(s.cell(4, 0).bold);
    EXPECT_EQ(s.cell(4, 50).text, " ");  // 00h shows nothing
    EXPECT_EQ(s.cell(4, 60).text, "E");
    EXPECT_EQ(s.cell(4, 60).foreground, -1);
    EXPECT_FALSE(s.cell(4, 60).reverse || s.cell(4, 60).underline || s.cell(4, 60).bold);
}

TEST_F(TerminalTest, ShowsTheBiosCursorOrHidesItWhenParked) {
    TmuxSession& s = start();
    Cursor cursor = s.cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, 10);
    EXPECT_EQ(cursor.column, 5);
    // The probe's c key toggles the cursor: the first press parks it, the second brings it back.
    ASSERT_TRUE(press_and_expect("c", "63:2E"));
    EXPECT_FALSE(s.cursor().visible);
    ASSERT_TRUE(press_and_expect("c", "63:2E"));
    EXPECT_TRUE(s.cursor().visible);
}

// Alt leaves the character 00 and keeps the scan code (M-a is 00:1E), and Ctrl gives the control
// code (C-a is 01:1E). The keypad's 8 has the digit with the scan code of Up, 38:48, unlike 38:09
// from the top row. Characters such as é come with their code page 437 value and scan code 00. The
// euro sign is not in that code page and gives no keystroke, so "=€x" counts as the x alone.
const KeyCase kKeys[] = {
    {"a", "61:1E"},        {"M", "4D:32"},      {"8", "38:09"},     {"Enter", "0D:1C"},
    {"Tab", "09:0F"},      {"BSpace", "08:0E"}, {"Space", "20:39"}, {"C-a", "01:1E"},
    {"C-y", "19:15"},      {"M-a", "00:1E"},    {"M-X", "00:2D"},   {"M-1", "00:78"},
    {"M-BSpace", "00:0E"}, {"Up", "00:48"},     {"Down", "00:50"},  {"Left", "00:4B"},
    {"Right", "00:4D"},    {"Home", "00:47"},   {"End", "00:4F"},   {"PPage", "00:49"},
    {"NPage", "00:51"},    {"IC", "00:52"},     {"DC", "00:53"},    {"BTab", "00:0F"},
    {"F1", "00:3B"},       {"F4", "00:3E"},     {"F5", "00:3F"},    {"F9", "00:43"},
    {"F10", "00:44"},      {"F11", "00:85"},    {"F12", "00:86"},   {"S-F1", "00:54"},
    {"C-F1", "00:5E"},     {"M-F1", "00:68"},   {"S-F10", "00:5D"}, {"C-Left", "00:73"},
    {"C-Right", "00:74"},  {"C-Home", "00:77"}, {"C-End", "00:75"}, {"C-PPage", "00:84"},
    {"C-NPage", "00:76"},  {"KP0", "30:52"},    {"KP1", "31:4F"},   {"KP2", "32:50"},
    {"KP3", "33:51"},      {"KP4", "34:4B"},    {"KP5", "35:4C"},   {"KP6", "36:4D"},
    {"KP7", "37:47"},      {"KP8", "38:48"},    {"KP9", "39:49"},   {"KP.", "2E:53"},
    {"KP*", "2A:37"},      {"KP-", "2D:4A"},    {"KP+", "2B:4E"},   {"KP/", "2F:35"},
    {"KPEnter", "0D:1C"},  {"=é", "82:00"},     {"=£", "9C:00"},    {"=€x", "78:2D"},
};

TEST_F(TerminalTest, DeliversKeysAsTheBiosGivesThem) {
    start();
    expect_keys(kKeys);
}

TEST_F(TerminalTest, AltWithAKeypadKeyIsNoEsc) {
    // tmux sends it as Esc before the keypad key's sequence.
    TmuxSession& s = start();
    // Sent past the counter, so the a below is expected as key 1: these two combinations must give
    // no keystroke at all.
    s.press({"M-KP8", "M-KPEnter"});
    // An Esc would have ended the probe.
    EXPECT_TRUE(type_and_expect("a", "61:1E"));
}

TEST_F(TerminalTest, ReadsTheKeypadOnEveryTerminalType) {
    for (const char* term : {"screen", "xterm", "vt100"}) {
        SCOPED_TRACE(term);
        // Each start() runs a new probe, which numbers its keys from 1 again.
        m_keys = 0;
        start({.term = term});
        EXPECT_TRUE(press_and_expect("KP8", "38:48"));
        EXPECT_TRUE(press_and_expect("KP2", "32:50"));
        EXPECT_TRUE(press_and_expect("KPEnter", "0D:1C"));
        EXPECT_TRUE(press_and_expect("M-a", "00:1E"));
        EXPECT_TRUE(press_and_expect("Up", "00:48"));
    }
}

// tmux 3.3 names Ctrl+M and Enter one key, so the forms that it passes on
// for them from a terminal that tells them apart are typed as they arrive.
const KeyCase kExtendedKeys[] = {
    {"C-Enter", "0A:1C"},      {"S-Enter", "0D:1C"},      {"=\x1B[27;5;109~", "0D:32"},
    {"=\x1B[109;5u", "0D:32"}, {"=\x1B[105;5u", "09:17"}, {"=\x1B[57401u", "32:50"},
    {"M-m", "00:32"},          {"KP2", "32:50"},
};

TEST_F(TerminalTest, TellsApartTheKeysThatTmuxPassesOnByTheirCharacter) {
    start({.extended_keys = true});
    expect_keys(kExtendedKeys);
}

// A key reported by its character is no byte for the terminal driver to
// signal with: the host signals as the driver would.
TEST_F(TerminalTest, CtrlCReportedByItsCharacterStillInterrupts) {
    TmuxSession& s = start();
    // 99 is the character c and 5 means Ctrl.
    s.type("\x1B[99;5u");
    EXPECT_EQ(s.wait_for_exit(), 128 + SIGINT);
    expect_terminal_restored();
}

TEST_F(TerminalTest, KeysTypedAheadAreAllKept) {
    TmuxSession& s = start();
    // More than the BIOS buffer's 15, in one burst.
    s.type("abcdefghijklmnopqrst");
    // The burst went past the counter; t is its 20th letter.
    m_keys = 20;
    EXPECT_TRUE(expect_key("74:14"));
    // A key from the middle as well: f is the sixth letter, and a key lost before it would have
    // changed its number.
    EXPECT_TRUE(s.wait_for_text("key 6: 66:21"));
}

TEST_F(TerminalTest, KeysTypedDuringABusyWaitOnTheClockWait) {
    TmuxSession& s = start();
    s.press({"p", "x"});
    EXPECT_TRUE(s.wait_for_text("pause done"));
    // Both keys went past the counter. The p started the pause, so x, typed during it, must arrive
    // as key 2.
    m_keys = 2;
    EXPECT_TRUE(expect_key("78:2D"));
}

TEST_F(TerminalTest, SendsOnlyTheCellsThatChanged) {
    TmuxSession& s = start();
    // Started after the first frame is drawn, so that frame is not counted.
    s.start_output_log();
    ASSERT_TRUE(press_and_expect("a", "61:1E"));
    // The log is waited for separately, since the screen can show the key before the log holds it.
    ASSERT_TRUE(s.wait_until(
        [&](const std::string&) { return s.output_log().find("61:1E") != std::string::npos; },
        "the key's line in the output"));
    // A whole frame is over 2000 bytes; one new line of text is a few dozen.
    EXPECT_LT(s.output_log().size(), 200u) << s.output_log();
}

TEST_F(TerminalTest, RingsTheTerminalsBell) {
    TmuxSession& s = start();
    ASSERT_TRUE(press_and_expect("b", "62:30"));
    EXPECT_TRUE(s.wait_until([&](const std::string&) { return s.bell_rung(); }, "the bell"));
}

TEST_F(TerminalTest, EscEndsTheProgramAndTheTerminalIsRestored) {
    TmuxSession& s = start();
    s.press({"Escape"});
    EXPECT_EQ(s.wait_for_exit(), 0);
    expect_terminal_restored();
}

// A case with a key is typed and its signal field is not used; without a key the signal is sent to
// the probe's process.
struct SignalCase {
    const char* name;
    int signal;       // sent with kill()
    const char* key;  // or typed
    int status;       // -1: any failure (a sanitizer may report the crash itself)
};

// Ctrl+C and Ctrl+backslash are typed so that the signal arises from the terminal's input. The
// expected statuses follow the shell's rule of 128 plus the signal number, so SIGTERM, 15, gives
// 143.
const SignalCase kSignals[] = {
    {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
    {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
    {"Ctrl+C", 0, "C-c", 128 + SIGINT},
    {"Ctrl+backslash", 0, "C-\\", 128 + SIGQUIT},
    {"SIGUSR1", SIGUSR1, nullptr, 128 + SIGUSR1},
    {"SIGXFSZ", SIGXFSZ, nullptr, 128 + SIGXFSZ},
    {"SIGSEGV", SIGSEGV, nullptr, -1},
    {"SIGABRT", SIGABRT, nullptr, 128 + SIGABRT},
};

TEST_F(TerminalTest, SignalsThatEndTheProgramRestoreTheTerminalFirst) {
    for (const SignalCase& c : kSignals) {
        SCOPED_TRACE(c.name);
        TmuxSession& s = start();
        if (c.key != nullptr) {
            s.press({c.key});
        } else {
            std::optional<pid_t> pid = s.program_pid();
            ASSERT_TRUE(pid.has_value());
            ASSERT_EQ(kill(*pid, c.signal), 0);
        }
        std::optional<int> status = s.wait_for_exit();
        ASSERT_TRUE(status.has_value());
        if (c.status >= 0) {
            EXPECT_EQ(*status, c.status);
            expect_terminal_restored();
        } else {
            EXPECT_NE(*status, 0);
            expect_terminal_restored(CrashReport::MayFollow);
        }
    }
}

TEST_F(TerminalTest, AnUncaughtExceptionIsReportedOnTheShellsScreen) {
    TmuxSession& s = start();
    s.press({"T"});
    // An exception that nothing catches ends in std::terminate(), which aborts the program.
    EXPECT_EQ(s.wait_for_exit(), 128 + SIGABRT);
    expect_terminal_restored();
    EXPECT_NE(s.screen().find("what():  the probe was told to throw"), std::string::npos)
        << s.screen();
}

TEST_F(TerminalTest, ASanitizersReportIsShownOnTheShellsScreen) {
#if !KLENTO_ADDRESS_SANITIZER
    // The skip returns from the test, so the code below it is compiled in every build but runs in
    // sanitized ones only.
    GTEST_SKIP() << "only a sanitized build has sanitizers";
#endif
    struct Case {
        const char* key;
        const char* report;
    } const cases[] = {
        {"A", "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"U", "runtime error: signed integer overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        TmuxSession& s = start();
        s.press({c.key});
        std::optional<int> status = s.wait_for_exit();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        expect_terminal_restored(CrashReport::MayFollow);
        // A report can be longer than the screen, so its heading is looked for in the scrolled-off
        // lines too.
        EXPECT_NE(s.screen_with_history().find(c.report), std::string::npos)
            << s.screen_with_history();
    }
}

TEST_F(TerminalTest, CtrlZSuspendsAndFgResumesWithTheScreenDrawnAgain) {
    // Ctrl+Z and fg need a shell with job control, so the probe is started by typing its path at a
    // prompt.
    m_session.emplace(TmuxSession::InteractiveShell{}, m_dir.path());
    TmuxSession& s = *m_session;
    ASSERT_TRUE(s.wait_for_text("$"));
    // Written under another name first: the file must not be seen half written.
    s.type("stty -g > modes.part && mv modes.part modes-1\n");
    ASSERT_TRUE(wait_for_file(m_dir / "modes-1"));
    s.type(std::string(kProbe) + "\n");
    ASSERT_TRUE(s.wait_for_text(kTitle));

    // Not counted: the a pressed after fg is expected as key 1, so Ctrl+Z must not reach the probe
    // as a keystroke.
    s.press({"C-z"});
    ASSERT_TRUE(s.wait_for_text("Stopped"));
    EXPECT_EQ(s.screen().find("adapter VGA"), std::string::npos) << s.screen();
    EXPECT_TRUE(s.cursor().visible);

    s.type("fg\n");
    ASSERT_TRUE(s.wait_for_text("adapter VGA"));
    EXPECT_EQ(s.rows()[3], "╔═╗║╚╝┌─┐│└┘ ☺↑↓◄«  ⌂X");
    EXPECT_EQ(s.cell(4, 10).foreground, 227);
    EXPECT_EQ(s.cursor().row, 10);
    // Raw modes are back: a key arrives at once, without echo.
    EXPECT_TRUE(press_and_expect("a", "61:1E"));
    EXPECT_TRUE(press_and_expect("KP8", "38:48")) << "the application keypad is back";

    s.press({"Escape"});
    ASSERT_TRUE(s.wait_for_no_text("adapter VGA"));
    EXPECT_NE(s.screen().find("Stopped"), std::string::npos) << "the shell's screen is back";
    // After fg, $? is the status of the probe itself.
    s.type("echo \"status $?\"; stty -g > modes.part && mv modes.part modes-2\n");
    ASSERT_TRUE(s.wait_for_text("status 0"));
    ASSERT_TRUE(wait_for_file(m_dir / "modes-2"));
    EXPECT_EQ(m_dir.read_file("modes-2"), m_dir.read_file("modes-1"));
}

// Keys typed while the notice stands are dropped: once the window is large
// enough the program waits for a fresh key.
TEST_F(TerminalTest, ASmallTerminalShowsANoticeAndDropsKeysTypedMeanwhile) {
    TmuxSession& s = start();
    s.resize(60, 20);
    ASSERT_TRUE(s.wait_for_text("at least 80 x 24"));
    EXPECT_TRUE(s.wait_for_text("It is 60 x 20 now."));
    // Not counted, so the y at the end is key 1 only if this z was dropped.
    s.press({"z"});
    // One column short, so the notice stays and its new size shows that the change was taken.
    s.resize(79, 24);
    // The key went in before the change of size was taken, so it is gone by now.
    ASSERT_TRUE(s.wait_for_text("It is 79 x 24 now."));
    s.resize(100, 30);
    ASSERT_TRUE(s.wait_for_text("terminal probe      adapter VGA"));
    // In a larger window the text screen stands at the top left, with no offset.
    EXPECT_EQ(s.rows()[3], "╔═╗║╚╝┌─┐│└┘ ☺↑↓◄«  ⌂X");
    EXPECT_NE(s.screen().find("bottom   !"), std::string::npos);
    EXPECT_TRUE(press_and_expect("y", "79:15")) << "the first key read is the fresh one";
}

// On 24 rows the text screen loses its top row while the bottom row holds
// text (the probe's "bottom !"); the cursor moves up with its cell.
TEST_F(TerminalTest, TwentyFourRowsShowRowsOneToTwentyFourWhileTheBottomRowHoldsText) {
    TmuxSession& s = start();
    s.resize(80, 24);
    ASSERT_TRUE(s.wait_until(
        [](const std::string& screen) { return screen.starts_with("0123456789ABCDEF\n"); },
        "the screen moved up a row"));
    // Row 23 of the window is the probe's row 24.
    EXPECT_NE(s.rows().at(23).find("bottom   !"), std::string::npos);
    EXPECT_EQ(s.screen().find("terminal probe"), std::string::npos);
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_EQ(s.cursor().row, 9) << "the probe's row 10";
    EXPECT_EQ(s.cursor().column, 5);
    EXPECT_TRUE(press_and_expect("c", "63:2E"));  // parks the cursor
    EXPECT_TRUE(s.wait_until([&](const std::string&) { return !s.cursor().visible; }, "parked"));
}

TEST_F(TerminalTest, EndsWhenItsTerminalHangsUpWhileHangupsAreIgnored) {
    std::string status = (m_dir / "status").string();
    // An ignored signal stays ignored in the programs a shell starts, so the probe gets no SIGHUP
    // and has to notice the loss of its terminal by itself. $0 is the probe and $1 the status
    // file, which is renamed into place so that it is not read half written.
    m_session.emplace(
        std::vector<std::string>{
            "sh", "-c", "trap '' HUP; \"$0\"; echo $? > \"$1.part\" && mv \"$1.part\" \"$1\"",
            kProbe, status},
        m_dir.path());
    ASSERT_TRUE(m_session->wait_for_text(kTitle));
    m_session->hang_up();
    // With the terminal gone there is no screen to read, so the status comes through a file. It is
    // 1, an ordinary exit, and not 129 as from SIGHUP.
    ASSERT_TRUE(wait_for_file(status));
    EXPECT_EQ(m_dir.read_file("status"), "1\n");
}

TEST(TerminalRefusal, WithoutATerminalSaysSoInOneLineAndTouchesNothing) {
    ProgramOutput run = run_without_terminal({kProbe});
    EXPECT_EQ(run.status, 1);
    // Compared whole, so a second line or any other output fails the test.
    EXPECT_EQ(run.err, "terminal_probe: standard input and output must be a terminal\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(TerminalTest, RefusesATerminalTypeItCannotDrive) {
    struct Case {
        const char* term;
        const char* message;
    } const cases[] = {
        {"no-such-terminal", "terminal_probe: unknown terminal type \"no-such-terminal\""},
        {"dumb", "terminal_probe: the terminal \"dumb\" cannot place the cursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        // Without start(), which would wait for a title that a refused terminal does not show.
        m_session.emplace(std::vector<std::string>{kProbe}, m_dir.path(),
                          TmuxOptions{.term = c.term});
        EXPECT_EQ(m_session->wait_for_exit(), 1);
        EXPECT_TRUE(m_session->wait_for_text(c.message));
        EXPECT_EQ(m_session->modes_after(), m_session->modes_before());
    }
}

}  // namespace
}  // namespace e2e
