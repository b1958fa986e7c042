// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine.h"

#include <algorithm>

namespace platform {

Machine::Machine(Host& host, DosFiles& files, Adapter adapter, std::string_view command_tail,
                 uint32_t free_paragraphs)
    : m_host(host), m_files(files), m_screen(adapter), m_free_paragraphs(free_paragraphs) {
    std::size_t length = std::min(command_tail.size(), kCommandTailMax);
    m_psp[kCommandTailOffset] = static_cast<uint8_t>(length);
    std::copy_n(command_tail.begin(), length, m_psp.begin() + kCommandTailOffset + 1);
    m_psp[kCommandTailOffset + 1 + length] = 0x0D;
    m_files.set_busy_hook([this] { m_host.busy(m_screen, m_keys); });
}

Machine::~Machine() {
    m_files.set_busy_hook(nullptr);
}

Keystroke Machine::read_key() {
    while (m_keys.empty()) m_host.wait_for_key(m_screen, m_keys);
    return *m_keys.pop();
}

uint8_t Machine::windows_enhanced_mode_check() {
    constexpr uint8_t kWindows4Running = 0x04;
    // A program that must not overwrite under that Windows, whose disk
    // access it cannot see through, must not either where the storage keeps
    // what an overwrite in place cannot reach: the same answer shows its own
    // refusal screen.
    if (m_files.storage_verdict() == StorageVerdict::OverwriteCannotReach) return kWindows4Running;
    return m_host.windows_enhanced_mode_check();
}

uint32_t Machine::read_ticks() {
    return m_host.read_ticks(m_screen, m_keys);
}

void Machine::character_out(uint8_t character) {
    if (character == 0x07) {
        m_host.bell();
    } else {
        m_screen.teletype(character);
    }
}

void Machine::print_string(const char* dollar_terminated) {
    for (const char* p = dollar_terminated; *p != '$'; ++p) {
        character_out(static_cast<uint8_t>(*p));
    }
}

std::span<uint8_t> Machine::allocate(uint16_t paragraphs) {
    if (paragraphs > m_free_paragraphs) return {};
    m_free_paragraphs -= paragraphs;
    std::size_t size = std::size_t{paragraphs} * 16;
    m_blocks.push_back(std::make_unique<uint8_t[]>(size));
    return {m_blocks.back().get(), size};
}

}  // namespace platform
