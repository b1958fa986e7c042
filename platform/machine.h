// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/pc/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/text_screen.h"

namespace platform {

// What a program is handed: the PC it runs on, with DOS and the BIOS.
class Machine {
  public:
    static constexpr std::size_t kCommandTailOffset = 0x80;
    static constexpr std::size_t kCommandTailMax = 126;
    // The conventional memory that DOS leaves to a program: 512 KiB.
    static constexpr uint32_t kFreeParagraphs = 0x8000;

    Machine(Host& host, DosFiles& files, Adapter adapter, std::string_view command_tail,
            uint32_t free_paragraphs = kFreeParagraphs);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    TextScreen& screen() { return m_screen; }
    const TextScreen& screen() const { return m_screen; }
    DosFiles& files() { return m_files; }
    Host& host() { return m_host; }

    // INT 16h function 00h: waits for a keystroke and takes it from the buffer.
    Keystroke read_key();
    // INT 1Ah function 00h.
    uint32_t read_ticks();

    // The tick count read from the BIOS data area, without INT 1Ah: for a
    // program that times its own work between the waits.
    uint32_t timer_count() const { return m_host.timer_count(); }

    // INT 21h function 0Ch with AL=0: the keys typed ahead are dropped.
    void flush_keyboard() { m_host.drop_typed_keys(m_screen, m_keys); }

    // INT 21h function 02h: one character to the console (BEL sounds the bell).
    void character_out(uint8_t character);
    // INT 21h function 09h: a "$"-terminated string to the console.
    void print_string(const char* dollar_terminated);
    // INT 21h function 48h: a block of paragraphs, owned by the machine until
    // it ends; none where the free memory is short of it.
    std::span<uint8_t> allocate(uint16_t paragraphs);
    // INT 21h function 30h (AL).
    uint8_t dos_major_version() { return m_host.dos_major_version(); }
    // INT 2Fh function 1600h (AL): the host's answer, or "running" (04h)
    // wherever an overwrite in place would not reach the disk, as under
    // that Windows: where the files' storage refuses it.
    uint8_t windows_enhanced_mode_check();

    // The program segment prefix: the command tail at 80h (length byte, text,
    // carriage return), which is also the default disk transfer area.
    std::span<uint8_t, 256> psp() { return m_psp; }
    std::span<uint8_t> default_dta() { return std::span(m_psp).subspan(kCommandTailOffset); }

  private:
    Host& m_host;
    DosFiles& m_files;
    TextScreen m_screen;
    KeyQueue m_keys;
    std::array<uint8_t, 256> m_psp{};
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    uint32_t m_free_paragraphs;
};

}  // namespace platform
