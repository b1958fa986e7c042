// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

// klento on a terminal whose answers to its questions come late (through
// answer_relay): none of them is ever a key, and none is left for the shell.
namespace {

constexpr const char* kMenuLine = "Purge a file/s";
constexpr const char* kPrompt = "Enter File Name >";
constexpr const char* kNothingLeft = "left for the shell: []";

struct Lateness {
    const char* label;
    const char* mode;
};
const Lateness kLateness[] = {
    {"whole, 300 ms late", "whole:300"},
    {"a byte at a time, 150 ms apart", "bytes:150"},
};

struct RelayedKlento {
    test_support::TempDir dir;
    std::string settled = (dir / "settled").string();
    e2e::TmuxSession session;
    explicit RelayedKlento(const Lateness& late)
        : session({ANSWER_RELAY_PATH, late.mode, settled, KLENTO_PATH}, dir.path()) {}

    void exit_and_expect_nothing_left() {
        session.type("x");
        EXPECT_EQ(session.wait_for_exit(), 0);
        EXPECT_TRUE(session.wait_for_text(kNothingLeft));
    }
};

// Whole, an answer decoded as keys would leave its text ("1;2c"); a byte at
// a time, the version's answer would be Alt+P and open the purge screen.
TEST(LateAnswers, AtTheMenuNoneIsAKey) {
    for (const Lateness& late : kLateness) {
        SCOPED_TRACE(late.label);
        RelayedKlento run(late);
        ASSERT_TRUE(run.session.wait_for_text(kMenuLine));
        const std::string menu = run.session.screen();
        std::string changed;
        ASSERT_TRUE(run.session.wait_until(
            [&](const std::string& screen) {
                if (screen != menu && changed.empty()) changed = screen;
                return std::filesystem::exists(run.settled);
            },
            "every answer delivered"));
        EXPECT_EQ(changed, "") << "the menu changed";
        run.exit_and_expect_nothing_left();
    }
}

// P typed ahead, before the terminal had the questions: the prompt is open
// while their answers come.
TEST(LateAnswers, APromptOpenedAtOnceGetsNoneOfTheirText) {
    for (const Lateness& late : kLateness) {
        SCOPED_TRACE(late.label);
        RelayedKlento run(late);
        run.session.type("p");
        ASSERT_TRUE(run.session.wait_for_text(kPrompt));
        ASSERT_TRUE(e2e::wait_for_file(run.settled));
        bool found = false;
        for (const std::string& row : run.session.rows()) {
            if (row.find(kPrompt) == std::string::npos) continue;
            found = true;
            EXPECT_TRUE(row.ends_with(kPrompt)) << row;
        }
        EXPECT_TRUE(found) << run.session.screen();
        run.session.press({"Escape"});
        ASSERT_TRUE(run.session.wait_for_text(kMenuLine));
        run.exit_and_expect_nothing_left();
    }
}

// X before the answers have come: the program reads them before it ends.
TEST(LateAnswers, AQuickExitLeavesNoneOfThemToTheShell) {
    for (const Lateness& late : kLateness) {
        SCOPED_TRACE(late.label);
        RelayedKlento run(late);
        ASSERT_TRUE(run.session.wait_for_text(kMenuLine));
        run.exit_and_expect_nothing_left();
        EXPECT_EQ(run.session.screen().find("1;2c"), std::string::npos) << run.session.screen();
    }
}

}  // namespace
