// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/keyboard.h"

namespace platform::terminal {

// Whether input came inside a bracketed paste.
enum class Origin { Typed, Pasted };

// Once the program has dropped what was typed (before a question that must
// not be answered unseen), lets through only a fresh key: one typed after
// the terminal has been quiet for kQuietMs, alone, with kQuietMs of quiet
// after it too, and not pasted. Everything else is dropped, however long it
// goes on: a paste arrives in bursts whose gaps are far shorter, and a
// person who has read the question before answering waits longer. A key
// typed alone is let through kQuietMs after it was typed.
class FreshKeyGate {
  public:
    // Below the quickest reaction to a question that has just appeared,
    // above the gaps between the chunks of a paste on a loaded machine;
    // shorter than the delay before a held key repeats.
    static constexpr int64_t kQuietMs = 200;

    // Drops everything from now on until a fresh key.
    void close(int64_t now_ms);
    bool closed() const { return m_closed; }

    // Input read at now_ms while the gate is closed, with the keys it
    // completed (perhaps none: the start of a sequence).
    void take(const std::vector<Keystroke>& keys, Origin origin, int64_t now_ms);
    // Once kQuietMs have passed since the last input: the fresh key, if the
    // last burst of input was one; the gate is open again then.
    std::optional<Keystroke> release(int64_t now_ms);
    // When release would let a key through; none while no key waits.
    std::optional<int64_t> deadline_ms() const;

  private:
    bool m_closed = false;
    int64_t m_last_input_ms = 0;
    // The burst of input since the last quiet interval: the one going on
    // when the gate closed is never an answer.
    bool m_first_burst = false;
    bool m_burst_pasted = false;
    std::size_t m_burst_keys = 0;
    Keystroke m_burst_key{};
};

}  // namespace platform::terminal
