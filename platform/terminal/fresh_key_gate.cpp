// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/fresh_key_gate.h"

namespace platform::terminal {

// Input is grouped into bursts by the time since the last input: take gathers a burst's state, and
// release judges it once after kQuietMs, then clears it. Only release opens the gate.
void FreshKeyGate::close(int64_t now_ms) {
    m_closed = true;
    m_last_input_ms = now_ms;
    m_first_burst = true;
    m_burst_pasted = false;
    m_burst_keys = 0;
}

void FreshKeyGate::take(const std::vector<Keystroke>& keys, Origin origin, int64_t now_ms) {
    if (!m_closed) return;
    // With a key taken at 1000, input at 1200 starts a new burst and forgets that key unless
    // release ran first.
    if (now_ms - m_last_input_ms >= kQuietMs) {
        m_first_burst = false;
        m_burst_pasted = false;
        m_burst_keys = 0;
    }
    // Input that completed no key restarts the quiet wait too.
    m_last_input_ms = now_ms;
    if (origin == Origin::Pasted) m_burst_pasted = true;
    if (m_burst_keys == 0 && !keys.empty()) m_burst_key = keys.front();
    m_burst_keys += keys.size();
}

std::optional<Keystroke> FreshKeyGate::release(int64_t now_ms) {
    if (!m_closed || now_ms - m_last_input_ms < kQuietMs) return std::nullopt;
    const bool fresh = !m_first_burst && !m_burst_pasted && m_burst_keys == 1;
    // The burst is over: what follows is judged on its own.
    m_first_burst = false;
    m_burst_pasted = false;
    m_burst_keys = 0;
    if (!fresh) return std::nullopt;
    m_closed = false;
    return m_burst_key;
}

std::optional<int64_t> FreshKeyGate::deadline_ms() const {
    // Must match the test for fresh in release.
    if (!m_closed || m_first_burst || m_burst_pasted || m_burst_keys != 1) return std::nullopt;
    return m_last_input_ms + kQuietMs;
}

}  // namespace platform::terminal
