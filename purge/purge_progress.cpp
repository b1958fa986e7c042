// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_progress.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "purge/notice_rows.h"
#include "purge/purge_record.h"
#include "purge/purge_scratch.h"

namespace purge {
namespace {

// The tick count starts again from zero at midnight: 0x1800B0 is 1,573,040, the ticks of one day,
// which ticks_since adds back when the count has wrapped.
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kTicksBeforeShown = 18;  // about a second
constexpr uint32_t kTicksBetweenDraws = 2;  // at most ten a second
// Never the last column, where a character would move the cursor on.
constexpr int kRowWidth = platform::TextScreen::kColumns - 1;

// Rounded down, so that the note never says more was overwritten than was.
std::string size_text(uint64_t bytes) {
    constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    uint64_t unit = 1024;
    std::size_t index = 0;
    while (index + 1 < std::size(kUnits) && bytes >= unit * 1024) {
        unit *= 1024;
        ++index;
    }
    // Whole tenths of the unit, cut off, not rounded: 1,536 bytes give 15 and read "1.5 KiB". From
    // ten units up the decimal is dropped, so 10,240 bytes give 100 and read "10 KiB".
    const uint64_t tenths = bytes * 10 / unit;
    std::string text = std::to_string(tenths / 10);
    // Appended, not joined: GCC 12 at -O3 warns falsely on the joined temporaries.
    if (tenths < 100) text.append(".").append(std::to_string(tenths % 10));
    return text.append(" ").append(kUnits[index]);
}

// A smaller count now than then means that midnight came between: from 1,573,030 to 10 is 10 +
// 1,573,040 - 1,573,030 = 20 ticks. A span of a day or more loses its whole days.
uint32_t ticks_since(uint32_t then, uint32_t now) {
    return now >= then ? now - then : now + kTicksPerDay - then;
}

// One row of 07h text across the screen but its last column, the text
// cursor left where it was.
void print_row(console::ScreenWriter& screen, int row, std::string text) {
    text.resize(kRowWidth, ' ');
    screen.save_cursor();
    screen.set_cursor(row, 0);
    screen.set_attribute(0x07);
    for (const char c : text) screen.print_char(static_cast<uint8_t>(c));
    screen.restore_cursor();
}

}  // namespace

FlightNote::~FlightNote() {
    if (!m_published.empty()) m_program.machine.host().set_interruption_note("");
}

// Keeps the address, so the file must stay where it is until it leaves. PurgeProgress joins in its
// constructor and leaves in its destructor, and so must not outlive the note.
void FlightNote::join(const PurgeProgress& file) {
    m_files.push_back(&file);
}

void FlightNote::leave(const PurgeProgress& file) {
    std::erase(m_files, &file);
    publish();
}

void FlightNote::publish() {
    std::string note;
    // The count is read afresh, so a finished purge changes the note though no file's own line
    // did; that is why PurgeFlight publishes again after ending a file.
    const uint32_t before = purge_scratch(m_program).purged_count;
    for (const PurgeProgress* file : m_files) {
        if (file->note_line().empty()) continue;
        note += file->note_line();
        if (before != 0) {
            note += "; " + console::with_commas(before) +
                    (before == 1 ? " file was" : " files were") + " purged before it";
        }
        note += "\n";
    }
    if (note == m_published) return;
    m_published = std::move(note);
    m_program.machine.host().set_interruption_note(m_published);
}

PurgeProgress::PurgeProgress(shell::Program& program, FlightNote& note, std::string_view name)
    : m_program(program),
      m_flight_note(note),
      m_name(name),
      m_start(program.machine.timer_count()) {
    const TargetNames names = target_names(program, name);
    m_note_start = "klento: interrupted while purging \"" + names.dos + "\"";
    if (!names.linux_name.empty()) m_note_start += " (" + names.linux_name + ")";
    m_note_start += ": ";
    note.join(*this);
}

PurgeProgress::~PurgeProgress() {
    m_flight_note.leave(*this);
}

void PurgeProgress::update(uint32_t done, uint32_t total) {
    note(done, total);
    show(done, total);
}

void PurgeProgress::verifying(uint32_t done, uint32_t total) {
    m_verifying = true;
    show(done, total);
}

void PurgeProgress::show(uint32_t done, uint32_t total) {
    if (m_row_held) return;
    const uint32_t now = m_program.machine.timer_count();
    // Counted from the construction, not from release_row(), so a file held back for long may draw
    // at its first update after the release.
    if (ticks_since(m_start, now) < kTicksBeforeShown) return;
    // The last draw shows the end, whenever it comes.
    if (m_shown && done < total && ticks_since(m_drawn_at, now) < kTicksBetweenDraws) return;
    m_drawn_at = now;
    draw(done, total);
    m_shown = true;
}

void PurgeProgress::draw(uint32_t done, uint32_t total) {
    console::ScreenWriter& screen = m_program.console.screen;
    if (!m_shown) {
        make_room_for_notice(screen, 1);
        m_row = next_notice_row(screen);
    }
    // An empty file counts as done, which also avoids a division by zero. The product needs 64
    // bits: in 32 it would overflow from 42,949,673 bytes on.
    const uint64_t percent = total == 0 ? 100 : uint64_t{done} * 100 / total;
    std::string line = "\"";
    line.append(m_name).append("\"  ");
    if (m_verifying) line.append("verifying  ");
    line.append(console::with_commas(done)).append(" of ").append(console::with_commas(total));
    line.append(" bytes  ").append(std::to_string(percent)).append("%");
    print_row(screen, m_row, std::move(line));
}

void PurgeProgress::note(uint32_t done, uint32_t total) {
    std::string text =
        m_note_start + size_text(done) + " of " + size_text(total) + " overwritten, not deleted";
    // The shortened sizes often stay the same between blocks: from 10 MiB to 1 GiB the text
    // changes once per MiB, that is once in 32 blocks of 32 KiB, and the host is spared the rest.
    if (text == m_note) return;
    m_note = std::move(text);
    m_flight_note.publish();
}

WaitRow::WaitRow(shell::Program& program, std::string text)
    : m_program(program), m_text(std::move(text)), m_start(program.machine.timer_count()) {}

WaitRow::~WaitRow() {
    if (m_row >= 0) print_row(m_program.console.screen, m_row, "");
}

void WaitRow::waiting() {
    // m_row is -1 until the row is drawn, so it is drawn at most once, and the destructor blanks
    // it only if it was.
    if (m_row >= 0 || ticks_since(m_start, m_program.machine.timer_count()) < kTicksBeforeShown) {
        return;
    }
    console::ScreenWriter& screen = m_program.console.screen;
    make_room_for_notice(screen, 1);
    m_row = next_notice_row(screen);
    print_row(screen, m_row, m_text);
}

void PurgeProgress::finish() {
    if (!m_shown) return;
    console::ScreenWriter& screen = m_program.console.screen;
    screen.save_cursor();
    screen.set_cursor(m_row, 0);
    for (int column = 0; column < kRowWidth; ++column) screen.print_char(' ');
    screen.restore_cursor();
    // A second call then does nothing, and a later update may draw again, at a row chosen anew.
    m_shown = false;
}

}  // namespace purge
