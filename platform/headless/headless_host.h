// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/text_screen.h"

namespace platform::headless {

// Thrown when the program waits for a key that the test did not script.
class ScriptExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when the program stays busy moving file data for more calls than a
// test's purge ever makes between two waits for a key: an overwrite that
// never ends fails the test in seconds, its mounts and folders unwound.
class BusyWithoutEnd : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the screen showed at one wait for a key.
struct Frame {
    std::array<uint16_t, TextScreen::kCells> cells{};
    CursorPosition cursor;
    bool cursor_visible = false;

    uint8_t character(int row, int column) const { return cells[row * 80 + column] & 0xFF; }
    uint8_t attribute(int row, int column) const { return cells[row * 80 + column] >> 8; }
    // The characters of a row from a column on, trailing blanks kept.
    std::string text(int row, int column = 0, int length = -1) const;
};

// A readable dump of a frame: each row's glyphs in UTF-8, then its
// attributes as hex runs ("0-13:30 14-30:0B ..."), and the cursor.
std::string dump(const Frame& frame);

// The test machine's outside world: scripted keystrokes, a virtual clock,
// a frame recorded at every wait for a key.
class HeadlessHost : public Host {
  public:
    // Scripting. Keys are delivered in order, one per wait.
    void type(Keystroke key) { m_script.push_back(key); }
    void type(std::initializer_list<Keystroke> keys);
    // Each character as the main keyboard types it.
    void type_text(std::string_view text);

    // Clock: the tick count starts at start_ticks; every read advances it by ticks_per_read.
    void set_clock(uint32_t start_ticks, uint32_t ticks_per_read = 1);
    uint32_t ticks() const { return m_ticks; }
    // Time passing while the program moves file data: each busy call
    // advances the clock by this much (none unless a test asks).
    void set_ticks_per_busy_call(uint32_t ticks) { m_ticks_per_busy = ticks; }
    // The busy calls allowed between two waits for a key: 250,000 blocks of
    // 32 KiB are 8 GiB, far more than any test purges.
    void set_busy_limit(uint64_t calls) { m_busy_limit = calls; }

    void set_dos_major_version(uint8_t v) { m_dos_major = v; }
    void set_windows_answer(uint8_t al) { m_windows_al = al; }

    const std::vector<Frame>& frames() const { return m_frames; }
    const Frame& last_frame() const { return m_frames.back(); }
    int bells() const { return m_bells; }
    const std::string& record() const { return m_record; }
    const std::string& interruption_note() const { return m_interruption_note; }
    std::size_t keys_left() const { return m_script.size(); }

    void wait_for_key(const TextScreen& screen, KeyQueue& keys) override;
    uint32_t read_ticks(const TextScreen& screen, KeyQueue& keys) override;
    uint32_t timer_count() const override { return m_ticks; }
    void busy(const TextScreen& screen, KeyQueue& keys) override;
    void bell() override { ++m_bells; }
    uint8_t dos_major_version() override { return m_dos_major; }
    uint8_t windows_enhanced_mode_check() override { return m_windows_al; }
    void keep_record(std::string_view lines) override { m_record = lines; }
    void set_interruption_note(std::string_view line) override { m_interruption_note = line; }

  private:
    std::string m_record;
    std::string m_interruption_note;
    std::deque<Keystroke> m_script;
    std::vector<Frame> m_frames;
    uint32_t m_ticks = 0;
    uint32_t m_ticks_per_read = 1;
    uint32_t m_ticks_per_busy = 0;
    uint64_t m_busy_limit = 250'000;
    uint64_t m_busy_calls = 0;  // since the last wait for a key
    int m_bells = 0;
    uint8_t m_dos_major = 7;
    uint8_t m_windows_al = 0x00;
};

// A captured frame of the screen as it stands now.
Frame capture(const TextScreen& screen);

}  // namespace platform::headless
