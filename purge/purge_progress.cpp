// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_progress.h"

#include <string>

namespace purge {
namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kTicksBeforeShown = 18;  // about a second
constexpr uint32_t kTicksBetweenDraws = 2;  // at most ten a second
// Never the last column, where a character would move the cursor on.
constexpr int kRowWidth = platform::TextScreen::kColumns - 1;

uint32_t ticks_since(uint32_t then, uint32_t now) {
    return now >= then ? now - then : now + kTicksPerDay - then;
}

std::string with_commas(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

PurgeProgress::PurgeProgress(shell::Program& program)
    : m_program(program),
      m_row(program.console.screen.row() + 1),
      m_start(program.machine.timer_count()) {}

void PurgeProgress::update(uint32_t done, uint32_t total) {
    if (m_row >= platform::TextScreen::kRows) return;
    const uint32_t now = m_program.machine.timer_count();
    if (ticks_since(m_start, now) < kTicksBeforeShown) return;
    // The last draw shows the end, whenever it comes.
    if (m_shown && done < total && ticks_since(m_drawn_at, now) < kTicksBetweenDraws) return;
    m_drawn_at = now;
    m_shown = true;
    draw(done, total);
}

void PurgeProgress::draw(uint32_t done, uint32_t total) {
    console::ScreenWriter& screen = m_program.console.screen;
    const uint64_t percent = total == 0 ? 100 : uint64_t{done} * 100 / total;
    std::string line = "\"";
    line.append(m_program.state.target_name.data()).append("\"  ");
    line.append(with_commas(done)).append(" of ").append(with_commas(total));
    line.append(" bytes  ").append(std::to_string(percent)).append("%");
    line.resize(kRowWidth, ' ');
    screen.save_cursor();
    screen.set_cursor(m_row, 0);
    screen.set_attribute(0x07);
    for (const char c : line) screen.print_char(static_cast<uint8_t>(c));
    screen.restore_cursor();
}

void PurgeProgress::finish() {
    if (!m_shown) return;
    console::ScreenWriter& screen = m_program.console.screen;
    screen.save_cursor();
    screen.set_cursor(m_row, 0);
    for (int column = 0; column < kRowWidth; ++column) screen.print_char(' ');
    screen.restore_cursor();
    m_shown = false;
}

}  // namespace purge
