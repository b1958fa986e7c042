// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc/keyboard.h"

namespace platform {

bool KeyQueue::push(Keystroke key) {
    if (m_keys.size() >= kCapacity) return false;
    m_keys.push_back(key);
    return true;
}

std::optional<Keystroke> KeyQueue::pop() {
    if (m_keys.empty()) return std::nullopt;
    Keystroke key = m_keys.front();
    m_keys.pop_front();
    return key;
}

}  // namespace platform
