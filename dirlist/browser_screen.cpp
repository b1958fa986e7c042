// SPDX-License-Identifier: GPL-3.0-or-later
#include "dirlist/browser_screen.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>
#include <string_view>

#include "console/markup.h"
#include "dirlist/browser_scratch.h"
#include "dirlist/directory_list.h"
#include "platform/pc/host_text.h"

namespace dirlist {
namespace {

using namespace console::markup;

// Draws the browser's two halves: the file list on the left and the information panel from column
// 16. draw_list stores its cells straight into text memory, while the panel mostly goes through
// the screen writer and its cursor. draw_list has to run first, because it finds the record with
// the bar flag and stores its offset and row, which the panel and the bar moves rely on. Panel
// values are overwritten in place without clearing the screen, so whatever may get shorter has its
// old end blanked.
constexpr int kColumns = platform::TextScreen::kColumns;
constexpr int kPanelColumn = 16;
constexpr int kMarkColumn = 12;
constexpr int kHiddenColumn = 13;
constexpr uint8_t kBarAttribute = 0x70;
constexpr uint8_t kListAttribute = 0x1B;
constexpr uint8_t kHiddenAttribute = 0x09;
constexpr uint8_t kMarkedCharacter = 0x11;
constexpr int kNameRow = 21;
constexpr uint8_t kNameLabelAttribute = 0x07;
constexpr uint8_t kNameAttribute = 0x0F;
constexpr std::string_view kNameLabel = "Name: ";
// Cells left for the name after the label: with 80 columns 80 - 16 - 6 = 58.
constexpr std::size_t kNameCells = kColumns - kPanelColumn - kNameLabel.size();
// Length of a printed stamp: 8 for the date, 2 blanks, 8 for the time and 1 for A or P.
constexpr int kDateFieldLength = 19;

// The values of the panel that can get shorter while the browser runs.
enum Value { kMarkedValue, kBarNumberValue, kDateValue };

// Attribute in the high byte, character in the low one: 1Bh and 'A' give 1B41h.
uint16_t cell(uint8_t attribute, uint8_t character) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// Text memory of the adapter that the screen writer chose at start-up.
platform::TextScreen::TextMemory text_memory(shell::Program& program) {
    return program.machine.screen().segment(program.console.screen.video_segment());
}

std::span<uint16_t> list_row(platform::TextScreen::TextMemory memory, int row) {
    return std::span<uint16_t>(memory).subspan(static_cast<std::size_t>(row * kColumns), kColumns);
}

void draw_record(std::span<uint16_t> row, ConstDirRecord record) {
    const uint8_t attribute = has_bar_flag(record) ? kBarAttribute : kListAttribute;
    for (std::size_t i = 0; i < dir_record::kNameField; ++i) {
        row[i] = cell(attribute, name_character(record, i));
    }
    row[kMarkColumn] = cell(attribute, is_marked(record) ? kMarkedCharacter : ' ');
    // This column keeps its own attribute, so the bar ends at the mark column.
    row[kHiddenColumn] = cell(kHiddenAttribute, is_hidden(record) ? 'H' : ' ');
}

// Row 21: which file of the host the bar is on, since a long name is listed
// only as its alias. Stored directly: a name's glyphs may be markup codes.
void draw_name_row(shell::Program& program, const char* name_ext) {
    // Without a name from the host only the label is drawn, and the rest of the row is blanked.
    const std::optional<std::string> host_name = program.machine.files().long_name(name_ext);
    const std::string shown =
        host_name ? platform::host_text::fit_width(*host_name, kNameCells) : std::string();
    // Label and name must fit in this span, as the loops below index it without a check; hence the
    // limit of kNameCells given to fit_width.
    const std::span<uint16_t> row = list_row(text_memory(program), kNameRow).subspan(kPanelColumn);
    std::size_t column = 0;
    for (char c : kNameLabel) row[column++] = cell(kNameLabelAttribute, static_cast<uint8_t>(c));
    for (char c : shown) row[column++] = cell(kNameAttribute, static_cast<uint8_t>(c));
    while (column < row.size()) row[column++] = cell(kNameLabelAttribute, ' ');
}

void print(console::ScreenWriter& screen, int row, std::initializer_list<std::string_view> pieces) {
    screen.set_cursor(row, kPanelColumn);
    screen.print_markup(build(pieces));
}

// Blanks what the value's last draw left past its new end.
void blank_stale_end(shell::Program& program, Value value) {
    console::ScreenWriter& screen = program.console.screen;
    uint8_t& end = browser_scratch(program).value_end[value];
    // If the old value ended at column 40 and the new one ends at 38, two blanks follow. At the
    // first draw the stored end is 0, so nothing is blanked.
    if (screen.column() < end)
        screen.print_markup(build({std::string(end - screen.column(), ' ')}));
    // After blanks the column is the old end again, so the stored end can grow but does not
    // shrink.
    end = static_cast<uint8_t>(screen.column());
}

// Opens the bar record's file by its NAME.EXT form for its date and time
// words; false when it does not open. A record that failed is not tried
// again while the bar stays on it, so that a vanished file costs no search.
bool read_file_stamp(shell::Program& program, const char* name_ext) {
    shell::ProgramState& state = program.state;
    BrowserScratch& browser = browser_scratch(program);
    if (browser.bar_unreadable && browser.unreadable_record == state.bar_record) return false;
    platform::DosFiles& files = program.machine.files();
    const platform::DosResult<uint16_t> opened =
        files.open(name_ext, platform::open_mode::kReadOnly);
    const bool readable = opened.ok();
    if (readable) {
        const platform::DosResult<platform::FileDateTime> stamp =
            files.get_date_time(opened.value());
        if (stamp.ok()) state.file_stamp = stamp.value();
        // Not checked: a read-only handle has nothing left to lose.
        (void)files.close(opened.value());
    }
    browser.bar_unreadable = !readable;
    // Stored on success as well, so only the latest record is remembered: a file that failed is
    // tried again when the bar comes back to it from another one.
    browser.unreadable_record = state.bar_record;
    return readable;
}

// MM-DD-YY  hh:mm:ssA or P, from the DOS date and time words.
void print_file_stamp(shell::Program& program) {
    console::Console& console = program.console;
    console::InputLine& work = program.pass.input_line;
    const platform::FileDateTime stamp = program.state.file_stamp;
    // The date word holds years since 1980 in its top 7 bits, then 4 bits of month and 5 of day:
    // 58CFh is year 44, month 6, day 15 and prints as 06-15-24.
    const uint16_t years = stamp.date >> 9;
    const uint16_t hour = stamp.time >> 11;

    console::print_two_digit_number(console, (stamp.date >> 5) & 0x0F, work);
    console.screen.print_char('-');
    console::print_two_digit_number(console, stamp.date & 0x1F, work);
    console.screen.print_char('-');
    // Two-digit year: 19 stands for 1999 and gives 99, 20 stands for 2000 and gives 00.
    console::print_two_digit_number(console, years < 20 ? years + 80 : years - 20, work);
    console.screen.print_markup(build({"  ", SHOWCUR}));
    // Hours 13 to 23 become 1 to 11. Hour 0 stays 00 with an A, and 12 stays 12 with a P.
    console::print_two_digit_number(console, hour > 12 ? hour - 12 : hour, work);
    console.screen.print_char(':');
    console::print_two_digit_number(console, (stamp.time >> 5) & 0x3F, work);
    console.screen.set_attribute(0x02);
    console.screen.print_char(':');
    // DOS keeps seconds in units of two, so a stored 29 prints as 58.
    console::print_two_digit_number(console, (stamp.time & 0x1F) * 2, work);
    if (hour < 12) {
        console.screen.set_attribute(0x0F);
        console.screen.print_char('A');
    } else {
        console.screen.set_attribute(0x07);
        console.screen.print_char('P');
    }
}

void print_count(shell::Program& program, uint16_t count) {
    console::print_number(program.console, count, program.pass.input_line);
}

}  // namespace

void draw_list(shell::Program& program) {
    shell::ProgramState& state = program.state;
    const platform::TextScreen::TextMemory memory = text_memory(program);
    std::size_t offset = browser_scratch(program).window_top;
    bool bar_seen = false;
    // The offset advances with the row, one record at a time from the top of the window.
    for (int row = 0; row < kListRows; ++row, offset += dir_record::kBytes) {
        const std::span<uint16_t> cells = list_row(memory, row);
        if (is_end_marker(state.list_buffer, offset)) {
            // Goes on with the same row counter to blank the remaining rows, in columns 0 to 12
            // only, so that the panel beside the list is untouched.
            for (; row < kListRows; ++row) {
                std::fill_n(list_row(memory, row).begin(), kHiddenColumn,
                            cell(kListAttribute, ' '));
            }
            break;
        }
        const ConstDirRecord record = record_at(state.list_buffer, offset);
        draw_record(cells, record);
        if (has_bar_flag(record)) {
            // The moves use this row to decide whether the window has to scroll.
            browser_scratch(program).bar_row = static_cast<uint8_t>(row);
            state.bar_record = static_cast<uint16_t>(offset);
            bar_seen = true;
        }
    }
    // The flagged record must lie inside the window; otherwise bar_row and bar_record would keep
    // old values and the next move would start from the wrong record.
    assert(bar_seen);
    static_cast<void>(bar_seen);
}

void draw_info_panel(shell::Program& program) {
    shell::ProgramState& state = program.state;
    console::ScreenWriter& screen = program.console.screen;
    // Codes 18h and 19h are the up and down arrow glyphs of the PC character set; neither is a
    // control code of the markup.
    const std::string arrows = chr(0x18) + chr(0x19);

    if (state.sorted_mode == shell::SortMode::Sorted) {
        print(screen, 4, {ATTR(0x3F), " Files displayed in Alphabetical Order "});
    } else {
        print(screen, 4, {ATTR(0x3F), " Files displayed \"As Is\" Unsorted Order "});
    }
    print(screen, 6, {ATTR(0x0F), arrows, " PgUp, PgDn, Home, End", ATTR(0x03), " moves Mark Bar"});
    print(screen, 8,
          {ATTR(0x0F), "M/U, F9", ATTR(0x03), " Marks/UnMarks Filename, ", ATTR(0x0F), "F9",
           ATTR(0x03), " Clears ALL Marked"});
    print(
        screen, 10,
        {ATTR(0x0F), "Enter", ATTR(0x03), " Exits & sets Filename \"under\" Mark Bar as default"});
    print(screen, 12, {ATTR(0x0F), "Esc ", ATTR(0x03), "Exits"});

    print(screen, 14, {ATTR(0x0A), "\"Marked\" files: ", ATTR(0x0F)});
    print_count(program, state.marked_count);
    screen.print_markup(build({" "}));
    // Blanks start at the writer's column, so this has to follow the value directly, before the
    // cursor is set for another row.
    blank_stale_end(program, kMarkedValue);
    print(screen, 15, {ATTR(0x0A), "Select Bar at file number: ", ATTR(0x0F)});
    // bar_number starts at 0, the display at 1.
    print_count(program, static_cast<uint16_t>(browser_scratch(program).bar_number + 1));
    screen.print_markup(build({"   "}));
    blank_stale_end(program, kBarNumberValue);
    print(screen, 16, {ATTR(0x0A), "Total files in current directory: ", ATTR(0x0F)});
    print_count(program, state.total_count);
    print(screen, 17, {ATTR(0x09), "Hidden files in current directory: ", ATTR(0x0F)});
    print_count(program, state.hidden_count);
    if (state.directory_file_count != 0) {
        // The list is what the directory gave first; sorted, the rest would
        // fall anywhere among it.
        const std::string notice = console::with_commas(state.total_count) + " of " +
                                   console::with_commas(state.directory_file_count) +
                                   " files listed: the first in directory order";
        print(screen, 18, {ATTR(0x0C), notice});
    }

    std::array<char, kNameExtBytes> name_ext{};
    // The bar record's name is built once and serves both the date lookup and the name row.
    name_ext_form(record_at(state.list_buffer, state.bar_record), name_ext);
    print(screen, 19, {ATTR(0x0D), "Highlighted file's date & time: ", ATTR(0x0F)});
    if (read_file_stamp(program, name_ext.data())) {
        print_file_stamp(program);
    } else {
        // Never the stamp of another file.
        screen.print_markup(build({std::string(kDateFieldLength, ' ')}));
    }
    blank_stale_end(program, kDateValue);
    draw_name_row(program, name_ext.data());
    // Printing the stamp shows the hardware cursor after each print_char, so it is hidden again at
    // the end.
    screen.park_cursor();
}

}  // namespace dirlist
