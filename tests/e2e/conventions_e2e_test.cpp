// SPDX-License-Identifier: GPL-3.0-or-later
// The conventions of a Linux program: the GNU command line, NO_COLOR, and a
// terminal without an alternate screen left cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

// Checks klento and leskat as command-line programs: the answers to options, names handed on to
// the purge prompt, the use of colour, and what stands on the screen after the exit. Answers to
// options are mostly read through run_without_terminal, which gives status, output and errors
// apart; whatever needs a screen runs in a TmuxSession over a temporary directory. Tables of cases
// feed the loops, with SCOPED_TRACE naming the case that failed. Where the shell's screen is
// examined afterwards, the test first waits for the exit and then for kAfterLine.
constexpr const char* kMenuLine = "Purge a file/s";

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, so x is
// not typed and the calling test carries on. The session must be at the menu or on its way there.
void exit_at_the_menu(TmuxSession& session) {
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    session.type("x");
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// Builds the whole of standard error for a refused option. "klento" with "invalid option -- 'x'"
// gives "klento: invalid option -- 'x'", then "Try 'klento --help' for more information.", both
// ended by a newline.
std::string usage_error(const std::string& program, const std::string& complaint) {
    return program + ": " + complaint + "\nTry '" + program + " --help' for more information.\n";
}

// ---- Command lines answered without the terminal ----------------------------

struct AnsweredCase {
    const char* program;  // KLENTO_PATH or LESKAT_PATH
    std::vector<std::string> arguments;
    // 0 where the option is answered, 2 where it is refused.
    int status;
    const char* out_begins;  // "" when nothing may be written
    const char* complaint;   // the first line on standard error, "" for none
};

// The first option that settles the matter wins: -Vx prints the version although x is unknown, -xh
// is refused for its x, and --bogus is refused although --help follows. Long options may be
// shortened, as --he and --vers are, but not lengthened, as --helpme is. An option still counts
// after a name. KLENTO_VERSION has to be a string literal, since it is joined to its neighbours at
// compile time.
const AnsweredCase kAnsweredCases[] = {
    {KLENTO_PATH, {"--help"}, 0, "Usage: klento [OPTION]... [NAME]\n", ""},
    {KLENTO_PATH, {"-h"}, 0, "Usage: klento [OPTION]... [NAME]\n", ""},
    {KLENTO_PATH, {"--he"}, 0, "Usage: klento [OPTION]... [NAME]\n", ""},
    {KLENTO_PATH, {"NOTES.TXT", "--help"}, 0, "Usage: klento [OPTION]... [NAME]\n", ""},
    {LESKAT_PATH, {"--help"}, 0, "Usage: leskat [OPTION]...\n", ""},
    {LESKAT_PATH, {"-h"}, 0, "Usage: leskat [OPTION]...\n", ""},
    {KLENTO_PATH, {"--version"}, 0, "klento " KLENTO_VERSION "\nCopyright (C) ", ""},
    {KLENTO_PATH, {"-V"}, 0, "klento " KLENTO_VERSION "\nCopyright (C) ", ""},
    {KLENTO_PATH, {"--vers"}, 0, "klento " KLENTO_VERSION "\nCopyright (C) ", ""},
    {KLENTO_PATH, {"-Vx"}, 0, "klento " KLENTO_VERSION "\nCopyright (C) ", ""},
    {LESKAT_PATH, {"--version"}, 0, "leskat " KLENTO_VERSION "\nCopyright (C) ", ""},
    {LESKAT_PATH, {"-V"}, 0, "leskat " KLENTO_VERSION "\nCopyright (C) ", ""},
    {KLENTO_PATH, {"--bogus"}, 2, "", "unrecognized option '--bogus'"},
    {KLENTO_PATH, {"--bogus=1"}, 2, "", "unrecognized option '--bogus=1'"},
    {KLENTO_PATH, {"--helpme"}, 2, "", "unrecognized option '--helpme'"},
    {KLENTO_PATH, {"-x"}, 2, "", "invalid option -- 'x'"},
    {KLENTO_PATH, {"-xh"}, 2, "", "invalid option -- 'x'"},
    {KLENTO_PATH, {"--version=2"}, 2, "", "option '--version' doesn't allow an argument"},
    {KLENTO_PATH, {"NOTES.TXT", "-q"}, 2, "", "invalid option -- 'q'"},
    {KLENTO_PATH, {"--bogus", "--help"}, 2, "", "unrecognized option '--bogus'"},
    {LESKAT_PATH, {"--bogus"}, 2, "", "unrecognized option '--bogus'"},
    {LESKAT_PATH, {"-x"}, 2, "", "invalid option -- 'x'"},
};

// Cuts the path after its last slash, giving the name that the program puts before its complaints.
// Without a slash, rfind returns npos, adding 1 wraps it to 0, and the whole string is kept.
std::string name_of(const char* program) {
    const std::string path = program;
    return path.substr(path.rfind('/') + 1);
}

TEST(CommandLine, OptionsAreAnsweredOnTheirOwnStreams) {
    for (const AnsweredCase& c : kAnsweredCases) {
        std::vector<std::string> argv{c.program};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const std::string program = name_of(c.program);
        // front() needs at least one argument, so a case with an empty list must not be added to
        // the table.
        SCOPED_TRACE(program + " " + c.arguments.front());
        const ProgramOutput output = run_without_terminal(argv);
        EXPECT_EQ(output.status, c.status);
        // An empty beginning needs its own branch: as a prefix of length 0 it would match whatever
        // was written.
        if (*c.out_begins == '\0') {
            EXPECT_EQ(output.out, "");
        } else {
            EXPECT_EQ(output.out.substr(0, std::string(c.out_begins).size()), c.out_begins);
        }
        // Standard error is compared whole, so an extra line fails, and so does a warning beside
        // an answered option.
        EXPECT_EQ(output.err, *c.complaint == '\0' ? "" : usage_error(program, c.complaint));
    }
}

// The GNU layout: usage, one line of what it does, the options, then the
// rest, in lines that fit the terminal and hold no terminal controls.
TEST(CommandLine, HelpInTheGnuLayout) {
    for (const char* program : {KLENTO_PATH, LESKAT_PATH}) {
        SCOPED_TRACE(program);
        const std::string out = run_without_terminal({program, "--help"}).out;
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < out.size();) {
            const std::size_t end = out.find('\n', start);
            lines.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        // Stops the test before lines[2] to lines[4] are read from a shorter help text.
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], "  -h, --help     display this help and exit");
        EXPECT_EQ(lines[4], "  -V, --version  output version information and exit");
        EXPECT_NE(out.find("Esc"), std::string::npos) << "the keys";
        EXPECT_NE(out.find("/share/klento"), std::string::npos) << "where the documents are";
        for (const std::string& line : lines) {
            // size() counts bytes, so a character outside ASCII takes up more of the 80 than its
            // width on the screen.
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_EQ(line.find('\033'), std::string::npos) << line;
        }
    }
}

TEST(CommandLine, VersionStatesTheLicence) {
    const std::string out = run_without_terminal({KLENTO_PATH, "--version"}).out;
    // The texts are looked for anywhere and in no set order; that the output opens with name and
    // version is checked by the table of answered cases.
    for (const char* line :
         {"Copyright (C) ", "The klento developers", "License GPLv3+: GNU GPL version 3 or later",
          "There is NO WARRANTY, to the extent permitted by law."}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
}

// A refused option leaves the terminal exactly as it was: only the two
// lines between the shell's, its modes unchanged, no full-screen mode left.
TEST(CommandLine, AWrongOptionLeavesTheTerminalUntouched) {
    for (const char* program : {KLENTO_PATH, LESKAT_PATH}) {
        SCOPED_TRACE(program);
        test_support::TempDir dir;
        TmuxSession session({program, "--bogus"}, dir.path());
        EXPECT_EQ(session.wait_for_exit(), 2);
        // The exit status can be known before the shell has written its closing line, so the
        // screen is compared only once that line is there.
        ASSERT_TRUE(session.wait_for_text(TmuxSession::kAfterLine));
        const std::string name = name_of(program);
        // The whole screen is compared, so a stray blank line or a cleared first line fails as
        // well.
        EXPECT_EQ(session.screen(), std::string(TmuxSession::kBeforeLine) + "\n" + name +
                                        ": unrecognized option '--bogus'\nTry '" + name +
                                        " --help' for more information.\n" +
                                        std::string(TmuxSession::kAfterLine));
        EXPECT_EQ(session.modes_after(), session.modes_before());
        EXPECT_FALSE(session.full_screen_modes_on());
    }
}

// ---- Command lines that start the program ------------------------------------

struct NameCase {
    std::vector<std::string> arguments;
    const char* offered;  // at the purge prompt
};

// "--" ends the options and is itself dropped, so "--help" after it is a name, while a lone "-" is
// a name without it. In the last case "old" and "-v" are joined to "old-v".
const NameCase kNameCases[] = {
    {{"NOTES.TXT"}, "NOTES.TXT"},   {{"--", "-x.tmp"}, "-x.tmp"},
    {{"--", "--help"}, "--help"},   {{"-"}, "-"},
    {{"old", "--", "-v"}, "old-v"},  // blanks are dropped from the command tail
};

TEST(CommandLine, NamesReachThePurgePrompt) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.offered);
        test_support::TempDir dir;
        std::vector<std::string> command{KLENTO_PATH};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        TmuxSession session(command, dir.path());
        ASSERT_TRUE(session.wait_for_text(kMenuLine));
        // A name on the command line does not skip the menu; it appears once p opens the prompt.
        session.type("p");
        EXPECT_TRUE(session.wait_for_text(std::string("Enter File Name > ") + c.offered));
        // Leaves the prompt without confirming the name, back to the menu where exit_at_the_menu
        // has to begin.
        session.press({"Escape"});
        exit_at_the_menu(session);
    }
}

TEST(CommandLine, LeskatIgnoresItsNames) {
    // The second case needs its "--": -x alone is refused with status 2, as the table of answered
    // cases has it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"TOVAL.DOC"}, std::vector<std::string>{"--", "-x"}}) {
        SCOPED_TRACE(arguments.back());
        test_support::TempDir dir;
        // The file needs some content, because leskat ends with an error message when TOVAL.DOC is
        // empty.
        dir.write_file("TOVAL.DOC", "The first line\r\n");
        std::vector<std::string> command{LESKAT_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        TmuxSession session(command, dir.path());
        ASSERT_TRUE(session.wait_for_text("Current file, \"TOVAL.DOC\""));
        session.press({"Escape"});
        EXPECT_EQ(session.wait_for_exit(), 0);
    }
}

// ---- NO_COLOR ------------------------------------------------------------------

bool coloured(const Cell& cell) {
    // -1 stands for a colour left at the terminal's default. Bold and reverse video do not count
    // as colour here, which lets the monochrome bar pass.
    return cell.foreground != -1 || cell.background != -1;
}

bool any_colour(const TmuxSession& session) {
    // Looks at the screen as it is now, without waiting, so a caller first waits for text of the
    // screen it means; a screen not yet drawn would pass as colourless.
    for (const std::vector<Cell>& row : session.cells()) {
        for (const Cell& cell : row) {
            if (coloured(cell)) return true;
        }
    }
    return false;
}

// On a colour terminal, NO_COLOR shows klento as on one without colours:
// the monochrome adapter's screens, the browser's bar in reverse video.
TEST(NoColour, KlentoShowsTheMonochromeScreens) {
    test_support::TempDir dir;
    dir.write_file("NOTES.TXT", "notes");
    TmuxSession session({KLENTO_PATH}, dir.path(),
                        {.term = "tmux-256color", .environment = {"NO_COLOR=1"}});
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    EXPECT_FALSE(any_colour(session));
    session.type("s");
    ASSERT_TRUE(session.wait_for_text("NOTES    TXT"));
    EXPECT_FALSE(any_colour(session));
    int bar_row = -1;
    // The directory holds a single file, so the row with its name is also the row of the bar. The
    // loop ends at the first match, and bar_row stays -1 if there is none.
    for (int row = 0; row < 25 && bar_row < 0; ++row) {
        if (session.rows().at(row).find("NOTES    TXT") != std::string::npos) bar_row = row;
    }
    // Must come before the next line, which uses bar_row as an index.
    ASSERT_GE(bar_row, 0);
    // find() gives a byte offset that serves as a column, which holds while the text before the
    // name has one byte for each cell.
    EXPECT_TRUE(session.cell(bar_row, session.rows()[bar_row].find("NOTES")).reverse);
    session.press({"Escape"});
    exit_at_the_menu(session);
}

TEST(NoColour, LeskatShowsNoColour) {
    test_support::TempDir dir;
    dir.write_file("TOVAL.DOC", "The first line\r\n");
    TmuxSession session({LESKAT_PATH}, dir.path(),
                        {.term = "tmux-256color", .environment = {"NO_COLOR=1"}});
    ASSERT_TRUE(session.wait_for_text("Current file, \"TOVAL.DOC\""));
    EXPECT_FALSE(any_colour(session));
    session.press({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
}

// The convention asks for a value: NO_COLOR set but empty keeps the colours.
TEST(NoColour, AnEmptyValueKeepsTheColours) {
    test_support::TempDir dir;
    TmuxSession session({KLENTO_PATH}, dir.path(),
                        {.term = "tmux-256color", .environment = {"NO_COLOR="}});
    ASSERT_TRUE(session.wait_for_text(kMenuLine));
    // One cell of the title is enough: without colours its background would be -1.
    EXPECT_EQ(session.cell(1, 30).background, 19);
    exit_at_the_menu(session);
}

// ---- A terminal without an alternate screen ------------------------------------

// The program draws on the shell's own screen there; X leaves it cleared,
// as on the PC, with nothing of the menu or of what stood there before.
TEST(NoAlternateScreen, ExitLeavesTheScreenCleared) {
    for (const char* term : {"linux", "vt100"}) {
        SCOPED_TRACE(term);
        test_support::TempDir dir;
        TmuxSession session({KLENTO_PATH}, dir.path(), {.term = term});
        exit_at_the_menu(session);
        ASSERT_TRUE(session.wait_for_text(TmuxSession::kAfterLine));
        // Unlike after a refused option, the line that the shell wrote before the start must be
        // gone too, so the closing line is all that remains.
        EXPECT_EQ(session.screen(), TmuxSession::kAfterLine);
        EXPECT_EQ(session.modes_after(), session.modes_before());
    }
}

// leskat's last screen stays readable there too, on the cleared screen.
TEST(NoAlternateScreen, LeskatsLastScreenStaysReadable) {
    test_support::TempDir dir;
    // With an empty file leskat shows its message and ends by itself with status 0, so no key is
    // sent.
    dir.write_file("TOVAL.DOC", "");
    TmuxSession session({LESKAT_PATH}, dir.path(), {.term = "linux"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    ASSERT_TRUE(session.wait_for_text(TmuxSession::kAfterLine));
    const std::string shown = session.screen();
    // The shell's earlier line being gone shows that the screen was cleared at the start; the
    // message found next shows that it was not cleared again at the end.
    EXPECT_EQ(shown.find(TmuxSession::kBeforeLine), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Read error or zero length file \"TOVAL.DOC\""), std::string::npos)
        << shown;
}

}  // namespace
}  // namespace e2e
