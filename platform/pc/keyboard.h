// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

// One keystroke as INT 16h function 00h delivers it.
struct Keystroke {
    uint8_t character = 0;
    uint8_t scan = 0;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The BIOS keyboard buffer: keystrokes wait here until the program reads them.
class KeyQueue {
  public:
    // The BIOS buffer holds 15 keystrokes; a 16th is dropped (the BIOS beeps).
    static constexpr std::size_t kCapacity = 15;

    // Returns false when the buffer is full and the keystroke was dropped.
    bool push(Keystroke key);
    std::optional<Keystroke> pop();
    bool empty() const { return m_keys.empty(); }
    std::size_t size() const { return m_keys.size(); }

  private:
    std::deque<Keystroke> m_keys;
};

}  // namespace platform
