// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/markup.h"
#include "platform/pc/scan_codes.h"
#include "tests/shell/shell_bench.h"
#include "tests/support/golden.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace {

namespace scan = platform::scan;
using platform::CursorPosition;
using platform::headless::Frame;

// Frame 0 is the menu as it waits for its first key.
TEST(MainMenu, MatchesTheGoldenAtTheRoot) {
    ShellBench bench("/");
    bench.host.type_text("X");
    EXPECT_EQ(bench.run(), 0);
    expect_golden(KLENTO_GOLDEN_DIR, "main_menu.txt",
                  platform::headless::dump(bench.host.frames().at(0)));
}

TEST(MainMenu, NamedCells) {
    ShellBench bench("/");
    bench.host.type_text("x");
    bench.run();
    const Frame& menu = bench.host.frames().at(0);
    // The bars stand at columns 26 and 51, in line with the four code page 437 corners above and
    // below. The box has one blank of its own colour on either side, which is why the colour loop
    // runs from 25 to 52.
    EXPECT_EQ(menu.text(1, 25, 28), " \xB3   K L E N T O   V1.3   \xB3 ");
    EXPECT_EQ(menu.character(0, 26), 0xDA);
    EXPECT_EQ(menu.character(0, 51), 0xBF);
    EXPECT_EQ(menu.character(2, 26), 0xC0);
    EXPECT_EQ(menu.character(2, 51), 0xD9);
    for (int row = 0; row < 3; ++row) {
        for (int column = 25; column < 53; ++column) {
            EXPECT_EQ(menu.attribute(row, column), 0x1E) << row << "," << column;
        }
    }
    EXPECT_EQ(menu.text(7, 11, 59),
              "<<<<< Overwrites file/s with \"0\"s then Deletes file/s >>>>>");
    expect_attributes(menu,
                      {{7, 39, 0x0D}, {7, 40, 0x0F}, {7, 41, 0x0F}, {7, 42, 0x0F}, {7, 43, 0x0D}});
    EXPECT_EQ(menu.text(21, 24, 15), "eXit  V1.30002 ");
    // Column 25 is the X of eXit, the letter to press, brighter than the dim version number that
    // starts at column 30.
    EXPECT_EQ(menu.attribute(21, 25), 0x0F);
    EXPECT_EQ(menu.attribute(21, 30), 0x08);
    EXPECT_FALSE(menu.cursor_visible);
}

// The path line is centred on the length of the path, and starts at column 0
// when it is too long to be centred.
TEST(MainMenu, CurrentPathIsCentred) {
    struct Case {
        int path_length;
        int column;
    };
    // The line is 21 cells longer than the path: 17 before it and 4 after. A path of 3 makes 24
    // cells from column 27, with 27 cells free on the left and 29 on the right. A path of 60 makes
    // 81, one more than a row holds.
    const Case kCases[] = {{3, 27}, {20, 18}, {56, 0}, {57, 0}, {60, 0}};
    // A path short enough for the shortest case, whatever TMPDIR names.
    std::filesystem::path base = "/tmp/kl";
    for (Case c : kCases) {
        // "C:\" + "tmp\kl" + "\" + padding.
        std::filesystem::path dir = c.path_length == 3 ? std::filesystem::path("/") : base;
        // The length as DOS shows it: three for "C:\" and the host path without its leading slash.
        // "/tmp/kl" has 7 characters, so 3 + 7 - 1 = 9, as in "C:\tmp\kl".
        int length = c.path_length == 3 ? 3 : 3 + static_cast<int>(base.string().size()) - 1;
        if (c.path_length > 3) {
            // One more is taken off for the separator before the padding: for 20, 20 - 9 - 1
            // leaves ten letters.
            dir /= std::string(c.path_length - length - 1, 'p');
            std::filesystem::create_directories(dir);
        }
        ShellBench bench(dir.string());
        bench.host.type_text("X");
        bench.run();
        const Frame& menu = bench.host.frames().at(0);
        std::string expected = "<<< Current Path C:\\";
        EXPECT_EQ(menu.text(10, c.column, 20), expected) << c.path_length;
        EXPECT_EQ(menu.attribute(10, c.column), 0x0B);
        EXPECT_EQ(menu.attribute(10, c.column + 3), 0x03);
        EXPECT_EQ(menu.attribute(10, c.column + 16), 0x03);
        EXPECT_EQ(menu.attribute(10, c.column + 17), 0x0B);
        // The first cell after the path. For the path of 60 it is 77, so the closing " >>>" takes
        // columns 77 to 79 and its last character is column 0 of row 11.
        int end = c.column + c.path_length + 17;
        // A path too long for one row goes on at the start of the next.
        EXPECT_EQ((menu.text(10) + menu.text(11)).substr(end, 4), " >>>") << c.path_length;
        EXPECT_EQ(menu.attribute(10 + end / 80, end % 80), 0x0B);
    }
    // The checks above are EXPECTs, which do not leave the test, so the directories are removed
    // after a failed check too.
    std::filesystem::remove_all(base);
}

TEST(MainLoop, ExitClearsInLightGreyAndReturnsZero) {
    ShellBench bench("/");
    bench.host.type_text("X");
    EXPECT_EQ(bench.run(), 0);
    // Read from the machine and not from a frame: nothing waits for a key after X, so no frame
    // shows the cleared screen.
    const platform::TextScreen& screen = bench.machine.screen();
    for (int cell = 0; cell < platform::TextScreen::kCells; ++cell) {
        // Each cell holds the attribute in its high byte and the character in its low one: 07 is
        // light grey on black, 20 a blank. The ASSERT stops at the first wrong cell instead of
        // reporting thousands.
        ASSERT_EQ(screen.cells()[cell], 0x0720) << cell;
    }
    EXPECT_EQ(screen.cursor(), (CursorPosition{2, 0}));
    EXPECT_TRUE(screen.cursor_visible());
}

TEST(MainLoop, UnknownKeysAreSwallowedWithoutRedraw) {
    ShellBench bench("/");
    int runs = 0;
    bench.host.type({scan::ascii('q'), scan::ascii(0x1B), scan::extended(scan::kF1),
                     scan::extended(scan::kDown), scan::ascii('t'), scan::ascii('x')});
    bench.run({{'T', [&](shell::Program&) { ++runs; }}});
    EXPECT_EQ(runs, 1);
    const auto& frames = bench.host.frames();
    // Six keys make six waits. The marker is set after a frame is recorded, so it can first show
    // in the next one: frames 1 to 4 follow the swallowed q, Esc, F1 and Down, and frame 5 follows
    // T. The size is asserted first because the frames are then indexed.
    ASSERT_EQ(frames.size(), 6u);
    // After each swallowed key the marker the host left stays: no redraw.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(frames[i].cells[24 * 80 + 79], MarkingHost::kMarker);
    // After the command ran the menu was drawn afresh.
    EXPECT_NE(frames[5].cells[24 * 80 + 79], MarkingHost::kMarker);
}

TEST(MainLoop, LettersWorkInEitherCase) {
    ShellBench bench("/");
    int runs = 0;
    bench.host.type_text("tTx");
    // The table has the command under the capital alone, so the typed t must be matched to 'T'.
    bench.run({{'T', [&](shell::Program&) { ++runs; }}});
    EXPECT_EQ(runs, 2);
}

TEST(MainLoop, RepeatFlagRunsTheLastCommandWithoutTheMenu) {
    ShellBench bench("/");
    int runs = 0;
    bench.host.type_text("tx");
    bench.run({{'T', [&](shell::Program& program) {
                    ++runs;
                    // One typed t makes three runs: the flag is set after runs 1 and 2 and cleared
                    // in run 3, which brings the menu back for x. The repeats read no key, yet
                    // last_command must still be 'T'.
                    program.state.repeat = runs < 3;
                    EXPECT_EQ(program.state.last_command, 'T');
                }}});
    EXPECT_EQ(runs, 3);
    // Only two menus waited for a key: before the first T and before X.
    EXPECT_EQ(bench.host.frames().size(), 2u);
}

template <int Depth>
void abort_from_deep_inside() {
    // This has to be if constexpr: with a plain if, Depth 0 would still instantiate Depth -1, and
    // so on without end. For Depth 20 the abort is made in the innermost of 21 nested calls.
    if constexpr (Depth == 0) {
        shell::abort_to_menu();
    } else {
        abort_from_deep_inside<Depth - 1>();
    }
}

TEST(MainLoop, AbortToMenuFromAnyDepthResetsThePass) {
    ShellBench bench("/");
    std::vector<int> seen;
    bench.host.type_text("ac");
    bench.host.type_text("x");
    bench.run({{'A',
                [&](shell::Program& program) {
                    // One value goes into the pass and one into the program's state. C must then
                    // find the count back at 0 but the overwrite character still 'z': an abort
                    // throws away the pass, not the state.
                    program.pass.input_line.count = 5;
                    program.state.overwrite_character = 'z';
                    abort_from_deep_inside<20>();
                    ADD_FAILURE() << "abort_to_menu returned";
                }},
               {'C', [&](shell::Program& program) {
                    seen.push_back(program.pass.input_line.count);
                    seen.push_back(program.state.overwrite_character);
                }}});
    EXPECT_EQ(seen, (std::vector<int>{0, 'z'}));
}

// A command's own scratch is the same object all through its pass, and made
// afresh in the next, whether the command returned or aborted.
TEST(MainLoop, ACommandsScratchLastsOnePass) {
    struct Counter {
        int count = 0;
    };
    ShellBench bench("/");
    std::vector<int> seen;
    bench.host.type_text("aac");
    bench.host.type_text("x");
    bench.run({{'A',
                [&](shell::Program& program) {
                    ++shell::command_scratch<Counter>(program).count;
                    ++shell::command_scratch<Counter>(program).count;
                    seen.push_back(shell::command_scratch<Counter>(program).count);
                    // The first A has made seen one long and returns normally; the second makes it
                    // two long and aborts. Both count to 2, not 2 and 4, and C, asking for the
                    // same type after the abort, finds 0.
                    if (seen.size() == 2) shell::abort_to_menu();
                }},
               {'C', [&](shell::Program& program) {
                    seen.push_back(shell::command_scratch<Counter>(program).count);
                }}});
    EXPECT_EQ(seen, (std::vector<int>{2, 2, 0}));
}

// Two types of scratch asked for in one pass are two slots: neither takes
// the place of the other, and a reference to one outlives the making of the other.
TEST(MainLoop, TwoScratchTypesInOnePassKeepTheirOwnSlots) {
    struct First {
        int value = 0;
    };
    struct Second {
        std::string text;
    };
    ShellBench bench("/");
    std::vector<std::string> seen;
    bench.host.type_text("aax");
    bench.run({{'A', [&](shell::Program& program) {
                    First& first = shell::command_scratch<First>(program);
                    seen.push_back(std::to_string(first.value));
                    first.value = 7;
                    // Made while the reference to First is still held. The next two reads, through
                    // that reference and through a new request, must both give 7.
                    shell::command_scratch<Second>(program).text = "kept";
                    seen.push_back(std::to_string(first.value));
                    seen.push_back(std::to_string(shell::command_scratch<First>(program).value));
                    seen.push_back(shell::command_scratch<Second>(program).text);
                }}});
    // The same four values twice: the second A starts from 0 again because its pass has new slots.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "7", "7", "kept", "0", "7", "7", "kept"}));
}

// A command that aborts with its file open leaves it to the next pass to close.
TEST(MainLoop, NextPassClosesTheFileLeftOpen) {
    // Declared before the bench so that it is destroyed after it, and the directory outlasts the
    // machine that works in it.
    test_support::TempDir dir;
    dir.write_file("OPEN.TXT", "contents");
    ShellBench bench(dir.path().string());
    uint16_t handle = 0;
    std::vector<bool> open_at_pass;
    platform::DosError read_after = platform::DosError::None;
    bench.host.type_text("fcx");
    bench.run({{'F',
                [&](shell::Program& program) {
                    platform::DosResult<uint16_t> opened =
                        program.machine.files().open("OPEN.TXT", platform::open_mode::kReadOnly);
                    // A failed ASSERT returns from this lambda only; the shell goes on and C still
                    // runs.
                    ASSERT_TRUE(opened.ok());
                    handle = opened.value();
                    program.state.file_handle = handle;
                    program.state.file_open = true;
                    shell::abort_to_menu();
                }},
               {'C', [&](shell::Program& program) {
                    open_at_pass.push_back(program.state.file_open);
                    uint8_t byte = 0;
                    // Reading through the old handle shows that the file itself was closed, and
                    // not merely that file_open was cleared.
                    read_after = program.machine.files().read(handle, {&byte, 1}).error();
                }}});
    EXPECT_EQ(open_at_pass, std::vector<bool>{false});
    EXPECT_EQ(read_after, platform::DosError::InvalidHandle);
}

TEST(MainLoop, MarkedFilesKeepTheDirectoryListUntilNoneIsMarked) {
    ShellBench bench("/");
    std::vector<int> seen;
    bench.host.type_text("mkzkx");
    auto look = [&](shell::Program& program) {
        shell::ProgramState& state = program.state;
        seen.insert(seen.end(), {state.list_buffer[0], state.list_buffer[65533],
                                 state.list_buffer[65534], state.total_count, state.hidden_count,
                                 state.sorted_mode == shell::SortMode::Sorted});
    };
    bench.run({{'M',
                [](shell::Program& program) {
                    // The indexes sit at the edges: 0 is the first byte, 65533 the last one that
                    // gets emptied and 65534 the first that stays.
                    shell::ProgramState& state = program.state;
                    state.list_buffer[0] = 'A';
                    state.list_buffer[65533] = 'B';
                    state.list_buffer[65534] = 'C';
                    state.marked_count = 1;
                    state.total_count = 4;
                    state.hidden_count = 2;
                    state.sorted_mode = shell::SortMode::Unsorted;
                }},
               {'K', look},
               {'Z', [](shell::Program& program) { program.state.marked_count = 0; }}});
    // Kept while marked; emptied (but for the last two bytes) once no file is marked.
    EXPECT_EQ(seen, (std::vector<int>{'A', 'B', 'C', 4, 2, 0, 0, 0, 'C', 0, 0, 1}));
}

TEST(StartUp, DefaultNameDropsBlanksAndIsNeverCut) {
    struct Case {
        const char* tail;
        const char* name;
    };
    // Spaces are dropped wherever they stand, but a tab stays. The length counts after that: 19
    // characters are kept whole, while 20 give an empty name and not a shortened one.
    const Case kCases[] = {
        {"  my  file.txt  ", "myfile.txt"},
        {"", ""},
        {"     ", ""},
        {"a\tb", "a\tb"},
        {"*.TMP", "*.TMP"},
        {"abcdefghij klmnopqrs", "abcdefghijklmnopqrs"},
        {"abcdefghij klmnopqrst", ""},
    };
    for (const Case& c : kCases) {
        ShellBench bench("/", c.tail);
        // A value that no case expects, so an N command that did not run cannot pass for an empty
        // name.
        std::string name = "unset";
        bench.host.type_text("nx");
        bench.run({{'N', [&](shell::Program& p) { name = p.state.default_name.data(); }}});
        EXPECT_EQ(name, c.name) << '"' << c.tail << '"';
    }
}

TEST(StartUp, NotEnoughMemory) {
    // Memory is given in paragraphs of 16 bytes, and 0x1000 of them make 64 KiB. With 0 the first
    // buffer fails; with 0x1000 the first fits and the second fails.
    for (int failing : {1, 2}) {
        // Memory for the 64 KiB buffers before the failing one.
        ShellBench bench("/", "", (failing - 1) * 0x1000);
        // The key answers the error message. Were the menu reached instead, p would start the P
        // command and fail the test.
        bench.host.type_text("p");
        EXPECT_EQ(bench.run({{'P', [](shell::Program&) { ADD_FAILURE(); }}}), 0);
        ASSERT_EQ(bench.host.frames().size(), 1u);
        const Frame& frame = bench.host.frames()[0];
        EXPECT_EQ(frame.text(2, 0, 43), "NOT ENOUGH MEMORY AVAILABLE!  PRESS ANY KEY");
        EXPECT_EQ(frame.attribute(2, 0), 0x0C);
        // Column 30 is where PRESS begins; the high bit of 0x87 makes the text blink.
        EXPECT_EQ(frame.attribute(2, 30), 0x87);
        EXPECT_EQ(frame.cursor, (CursorPosition{2, 43}));
        EXPECT_EQ(bench.host.bells(), 1);
        EXPECT_EQ(bench.machine.screen().cursor(), (CursorPosition{2, 0}));
    }
}

}  // namespace
