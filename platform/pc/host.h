// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/pc/text_screen.h"

namespace platform {

// The outside world of a machine: where keystrokes and clock ticks come
// from, when the screen is shown, how the bell sounds.
class Host {
  public:
    virtual ~Host() = default;

    // Shows the screen, then blocks until at least one keystroke is queued.
    virtual void wait_for_key(const TextScreen& screen, KeyQueue& keys) = 0;
    // The tick count since midnight, 18.2065 ticks a second. May show the
    // screen, queue keystrokes typed meanwhile, and yield for a moment.
    virtual uint32_t read_ticks(const TextScreen& screen, KeyQueue& keys) = 0;
    virtual void bell() = 0;
    // The program is busy between waits (moving file data): shows the screen
    // if a frame is due and takes keystrokes typed meanwhile.
    virtual void busy(const TextScreen& screen, KeyQueue& keys) {
        static_cast<void>(screen);
        static_cast<void>(keys);
    }

    // Drops every keystroke typed so far: those in the BIOS buffer and those
    // the host holds or can read without waiting.
    virtual void drop_typed_keys(const TextScreen& screen, KeyQueue& keys) {
        static_cast<void>(screen);
        while (keys.pop()) {
        }
    }

    // What the program leaves behind it outside the emulated PC, in the
    // host's spelling (UTF-8). The record: plain lines for the normal screen
    // once the terminal is given back, however the program ends; each call
    // replaces the last. The interruption note: the line for standard error
    // if a signal or the loss of the terminal ends the program before it is
    // set empty again.
    virtual void keep_record(std::string_view lines) { static_cast<void>(lines); }
    virtual void set_interruption_note(std::string_view line) { static_cast<void>(line); }

    // The timer count of the BIOS data area (0040:006Ch), read from memory
    // rather than through INT 1Ah: the screen is not shown and nothing waits.
    virtual uint32_t timer_count() const = 0;

    // INT 21h function 30h: the DOS major version.
    virtual uint8_t dos_major_version() { return 7; }
    // INT 2Fh function 1600h: AL, 00h when Windows enhanced mode is not running.
    virtual uint8_t windows_enhanced_mode_check() { return 0x00; }
};

}  // namespace platform
