// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/headless_host.h"

#include <cstdio>

#include "platform/pc/cp437.h"
#include "platform/pc/scan_codes.h"

namespace platform::headless {

// A negative length means up to the end of the row, and a length that runs too far is cut at the
// last column, so the text never spills into the next row's cells. The result holds the screen's
// own bytes, one per column, not UTF-8; the caller keeps row and column on the screen.
std::string Frame::text(int row, int column, int length) const {
    if (length < 0) length = TextScreen::kColumns - column;
    std::string out;
    for (int c = column; c < column + length && c < TextScreen::kColumns; ++c) {
        out.push_back(static_cast<char>(character(row, c)));
    }
    return out;
}

namespace {

// Encodes in at most three bytes, so c must lie below 0x10000. U+2588, for example, becomes E2 96
// 88.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string dump(const Frame& frame) {
    std::string out;
    char buffer[32];
    for (int row = 0; row < TextScreen::kRows; ++row) {
        std::snprintf(buffer, sizeof buffer, "%02d|", row);
        out += buffer;
        for (int c = 0; c < TextScreen::kColumns; ++c) {
            append_utf8(out, cp437::unicode_for(frame.character(row, c)));
        }
        out += "|\n   ";
        int start = 0;
        // Runs one step past the last column to close the final run; the end is tested first, so
        // that no attribute is read beyond the row. With 0x30 in columns 0 to 13 and 0x0B in the
        // rest of 80, the line reads "0-13:30 14-79:0B".
        for (int c = 1; c <= TextScreen::kColumns; ++c) {
            if (c == TextScreen::kColumns ||
                frame.attribute(row, c) != frame.attribute(row, start)) {
                std::snprintf(buffer, sizeof buffer, " %d-%d:%02X", start, c - 1,
                              frame.attribute(row, start));
                out += buffer;
                start = c;
            }
        }
        out += "\n";
    }
    std::snprintf(buffer, sizeof buffer, "cursor %d,%d %s\n", frame.cursor.row, frame.cursor.column,
                  frame.cursor_visible ? "shown" : "parked");
    out += buffer;
    return out;
}

Frame capture(const TextScreen& screen) {
    Frame frame;
    frame.cells = screen.cells();
    frame.cursor = screen.cursor();
    frame.cursor_visible = screen.cursor_visible();
    return frame;
}

void HeadlessHost::type(std::initializer_list<Keystroke> keys) {
    for (Keystroke key : keys) type(key);
}

void HeadlessHost::type_text(std::string_view text) {
    // Through uint8_t, so that a character above 0x7F does not turn negative where char is signed.
    for (char c : text) type(scan::ascii(static_cast<uint8_t>(c)));
}

void HeadlessHost::set_clock(uint32_t start_ticks, uint32_t ticks_per_read) {
    m_ticks = start_ticks;
    m_ticks_per_read = ticks_per_read;
}

void HeadlessHost::wait_for_key(const TextScreen& screen, KeyQueue& keys) {
    m_busy_calls = 0;
    // Recorded before the script is checked, so that the exception can show the screen at which
    // the keys ran out. With two keys scripted, the third wait records frame 2 and throws.
    m_frames.push_back(capture(screen));
    if (m_script.empty()) {
        throw ScriptExhausted("the key script ran out at frame " +
                              std::to_string(m_frames.size() - 1) + ":\n" + dump(m_frames.back()));
    }
    keys.push(m_script.front());
    m_script.pop_front();
}

void HeadlessHost::busy(const TextScreen& screen, KeyQueue&) {
    m_ticks += m_ticks_per_busy;
    // The limit itself is still allowed: with a limit of 3, the fourth call in a row throws. Only
    // a wait for a key starts the count again.
    if (++m_busy_calls > m_busy_limit) {
        throw BusyWithoutEnd("still busy after " + std::to_string(m_busy_limit) +
                             " calls without a wait for a key:\n" + dump(capture(screen)));
    }
}

uint32_t HeadlessHost::read_ticks(const TextScreen&, KeyQueue&) {
    // The reader gets the time before the advance: after set_clock(100, 5), reads give 100, 105,
    // 110.
    uint32_t now = m_ticks;
    m_ticks += m_ticks_per_read;
    return now;
}

}  // namespace platform::headless
