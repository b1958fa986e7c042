// SPDX-License-Identifier: GPL-3.0-or-later
#include "dirlist/browser.h"

#include <algorithm>
#include <array>

#include "console/markup.h"
#include "dirlist/browser_scratch.h"
#include "dirlist/browser_screen.h"
#include "dirlist/directory_list.h"
#include "platform/pc/scan_codes.h"

namespace dirlist {
namespace {

using namespace console::markup;
namespace scan = platform::scan;

// A PgUp or PgDn: the count is taken down before each move, so 23 moves.
constexpr uint8_t kPageCount = 24;
constexpr int kLastListRow = kListRows - 1;
constexpr uint16_t kRecordBytes = dir_record::kBytes;

// What the browser loop does after a step: draw and go on, go on without drawing, or end.
enum class Next { Redraw, CheckPending, Leave };

DirRecord bar_record(shell::ProgramState& state) {
    // bar_record is a byte offset into the list, not an index, and draw_list brings it up to date.
    return record_at(state.list_buffer, state.bar_record);
}

// Moves only the flag; bar_record and bar_row still describe the old place until draw_list finds
// the flag again. Each move therefore needs a redraw before the next one.
void move_bar_flag_by(shell::ProgramState& state, int records) {
    clear_bar_flag(bar_record(state));
    set_bar_flag(record_at(state.list_buffer, state.bar_record + records * kRecordBytes));
}

void down_move(shell::Program& program) {
    shell::ProgramState& state = program.state;
    BrowserScratch& browser = browser_scratch(program);
    // bar_number counts from 0: with 5 files the bar stops at 4, and the attempt to go further
    // sets at_end, which ends an End run.
    if (browser.bar_number + 1 >= state.total_count) {
        browser.at_end = true;
        return;
    }
    move_bar_flag_by(state, 1);
    // The bar is on the bottom row, so the window follows by one record to keep the flag visible
    // for draw_list.
    if (browser.bar_row == kLastListRow) browser.window_top += kRecordBytes;
    ++browser.bar_number;
}

void up_move(shell::Program& program) {
    shell::ProgramState& state = program.state;
    BrowserScratch& browser = browser_scratch(program);
    if (browser.bar_row == 0) {
        // Top row of a window at offset 0 is the first file; moving on would take the flag in
        // front of the list.
        if (browser.window_top == 0) return;
        browser.window_top -= kRecordBytes;
    }
    move_bar_flag_by(state, -1);
    --browser.bar_number;
    browser.at_end = false;
}

void leave_with_default_name(shell::ProgramState& state) {
    std::array<char, kNameExtBytes> name{};
    name_ext_form(bar_record(state), name);
    std::ranges::copy(name, state.default_name.begin());
}

Next act_on_key(shell::Program& program, uint8_t scan_code) {
    shell::ProgramState& state = program.state;
    BrowserScratch& browser = browser_scratch(program);
    switch (scan_code) {
        case scan::kEsc:
            return Next::Leave;
        case scan::kEnter:
            leave_with_default_name(state);
            return Next::Leave;
        case scan::kHome:
            browser.home_run = true;
            return Next::CheckPending;
        case scan::kEnd:
            browser.end_run = true;
            return Next::CheckPending;
        case scan::kM:
            // The count changes only together with the flag, so M on a Marked file just moves the
            // bar down.
            if (!is_marked(bar_record(state))) {
                set_marked(bar_record(state));
                ++state.marked_count;
            }
            down_move(program);
            return Next::Redraw;
        case scan::kU:
            if (is_marked(bar_record(state))) {
                clear_marked(bar_record(state));
                --state.marked_count;
            }
            down_move(program);
            return Next::Redraw;
        case scan::kDown:
            down_move(program);
            return Next::Redraw;
        case scan::kUp:
            up_move(program);
            return Next::Redraw;
        case scan::kPgUp:
            browser.pending_up = kPageCount;
            return Next::CheckPending;
        case scan::kPgDn:
            browser.pending_down = kPageCount;
            return Next::CheckPending;
        case scan::kF9:
            if (state.marked_count == 0) return Next::CheckPending;
            // The same command again, on the directory read afresh.
            state.marked_count = 0;
            // Set before abort_to_menu, which does not return; that is also why this case needs no
            // break.
            state.repeat = true;
            shell::abort_to_menu();
        default:
            return Next::CheckPending;
    }
}

// What is left of a PgUp, PgDn, Home or End; a key when nothing is.
Next pending_work(shell::Program& program) {
    BrowserScratch& browser = browser_scratch(program);
    // The last decrement makes no move and falls through to the tests below. Each move returns for
    // a redraw, since the next one depends on the bar_row and bar_record that draw_list stores.
    if (browser.pending_up != 0 && --browser.pending_up != 0) {
        up_move(program);
        return Next::Redraw;
    }
    if (browser.pending_down != 0 && --browser.pending_down != 0) {
        down_move(program);
        return Next::Redraw;
    }
    if (browser.end_run) {
        // End is made of PgDn steps. With 30 files and the bar on 0, the first page reaches 23 and
        // the second 29, where at_end is set; the rest of that page moves nothing, and then the
        // run ends.
        if (!browser.at_end) return act_on_key(program, scan::kPgDn);
        browser.end_run = false;
        browser.at_end = false;
        return Next::Redraw;
    }
    if (browser.home_run) {
        // Home repeats PgUp in the same way until the bar is on file 0.
        if (browser.bar_number != 0) return act_on_key(program, scan::kPgUp);
        browser.home_run = false;
        browser.at_end = false;
        return Next::Redraw;
    }
    // Only the scan code counts, not the outcome: the arrow and paging keys come back as Ignored
    // but must still work here.
    return act_on_key(program, program.console.keys.read_single_key().scan);
}

void run_browser(shell::Program& program) {
    shell::ProgramState& state = program.state;
    console::ScreenWriter& screen = program.console.screen;
    screen.print_markup(build({ATTR(0x07), CLS, ATTR(0x0F)}));
    screen.set_cursor(0, 15);
    screen.print_zero_terminated(state.current_path.data());
    Next next = Next::Redraw;
    while (next != Next::Leave) {
        if (next == Next::Redraw) {
            draw_list(program);
            // The panel opens the bar's file for its date, so it waits for the end of a Home or
            // End run; the last step clears the run flag and asks for a redraw that includes it.
            if (!browser_scratch(program).home_run && !browser_scratch(program).end_run) {
                draw_info_panel(program);
            }
        }
        next = pending_work(program);
    }
}

[[noreturn]] void no_files_screen(shell::Program& program) {
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(build({ATTR(0x07), CLS}));
    console.screen.set_cursor(12, 15);
    console.screen.print_markup(
        build({ATTR(0x0C), "<<<< There are NO files in current directory >>>>"}));
    console.screen.set_cursor(14, 33);
    console.keys.any_key_prompt();
    shell::abort_to_menu();
}

// The kept list of Marked files again, or the directory read afresh.
void prepare_and_show(shell::Program& program) {
    shell::ProgramState& state = program.state;
    bool several = state.total_count > 1;
    if (state.marked_count != 0) {
        // The kept list still has the flag where the last browsing left it. Without this there
        // would be two flagged records once the first one gets its flag below.
        clear_bar_flag(bar_record(state));
    } else {
        const ScanOutcome outcome = scan_directory(program);
        if (outcome == ScanOutcome::NoFile) no_files_screen(program);
        several = outcome == ScanOutcome::MoreFiles;
    }
    if (several && state.sorted_mode == shell::SortMode::Sorted) sort_directory(state);
    // Set after sorting, so that the flag is on whichever record is now first; this matches the
    // window_top and bar_number of 0 that BrowserScratch starts with.
    set_bar_flag(record_at(state.list_buffer, 0));
    run_browser(program);
}

// Whether the user lets an unsorted view drop the marks of a sorted list.
bool unsorted_warning_accepted(console::Console& console) {
    console.keys.beep();
    console.screen.print_markup(build(
        {CLS, ATTR(0x0E), "NOTE: \"Marked\" filenames detected in a previous Sorted directory.", NL,
         "Switching to an UnSorted directory display will clear all Marked filenames.", NL, NL,
         ATTR(0x0A), " Do you want to proceed?", ATTR(0x0F), "  Y "}));
    const console::KeyEvent key = console.keys.read_single_key();
    // Lower-case y counts too, as read_single_key upper-cases it; Enter and Escape mean no.
    return key.outcome == console::KeyOutcome::Key && key.character == 'Y';
}

}  // namespace

void browse_sorted(shell::Program& program) {
    // Set first, because prepare_and_show decides by it whether to sort.
    program.state.sorted_mode = shell::SortMode::Sorted;
    prepare_and_show(program);
}

void browse_unsorted(shell::Program& program) {
    shell::ProgramState& state = program.state;
    if (state.marked_count != 0 && state.sorted_mode == shell::SortMode::Sorted) {
        // A refusal leaves list, marks and mode as they were.
        if (!unsorted_warning_accepted(program.console)) return;
        // U again, on the directory read afresh.
        state.repeat = true;
        // With the count at 0 the repeated command skips the question and reads the directory
        // again.
        state.marked_count = 0;
        shell::abort_to_menu();
    }
    state.sorted_mode = shell::SortMode::Unsorted;
    prepare_and_show(program);
}

}  // namespace dirlist
