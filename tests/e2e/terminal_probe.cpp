// SPDX-License-Identifier: GPL-3.0-or-later
// A small program on the terminal machine, for the harness's own tests:
// it draws cells in known attributes and glyphs, and shows every keystroke
// it reads as "key N: CC:SS" (character and scan code in hex). Esc ends it
// with status 0; "c" parks or shows the cursor, "b" sounds the bell, "p"
// busy-waits 10 ticks on the clock and "T" throws an exception that nobody
// catches. In a sanitized build, "A" writes past a heap block and "U"
// overflows a signed number, for the sanitizers to report.
#include <climits>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/machine.h"
#include "platform/sanitizers.h"
#include "platform/terminal/terminal_host.h"

namespace {

using namespace std::string_view_literals;
using platform::Machine;
using platform::TextScreen;

void write_text(TextScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
    for (char c : text) {
        screen.set_cell(row, column++,
                        static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(c)));
    }
}

void draw(Machine& machine) {
    TextScreen& screen = machine.screen();
    screen.clear_window(0, 0, TextScreen::kRows - 1, TextScreen::kColumns - 1, 0x07);
    write_text(screen, 0, 0, "terminal probe", 0x07);
    write_text(screen, 0, 20,
               screen.adapter() == platform::Adapter::Mda ? "adapter MDA" : "adapter VGA", 0x07);
    // Row 1: the 16 foregrounds on black; row 2: bright white on the 8 backgrounds.
    const std::string_view digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        write_text(screen, 1, i, digits.substr(i, 1), static_cast<uint8_t>(i));
    for (int i = 0; i < 8; ++i) {
        write_text(screen, 2, i, digits.substr(i, 1), static_cast<uint8_t>(i << 4 | 0x0F));
    }
    // Row 3: box drawing and other glyphs of the code page, 00h and FFh included.
    write_text(screen, 3, 0,
               "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9 \x01\x18\x19\x11\xAE\x00\xFF\x7F"
               "X"sv,
               0x07);
    // Row 4: blink, the menu title's yellow on blue, and the monochrome attributes.
    write_text(screen, 4, 0, "BLINK", 0x87);
    write_text(screen, 4, 10, "TITLE", 0x1E);
    write_text(screen, 4, 20, "REV", 0x70);
    write_text(screen, 4, 30, "UND", 0x01);
    write_text(screen, 4, 40, "BRI", 0x0F);
    write_text(screen, 4, 50, "HID", 0x00);
    write_text(screen, 4, 60, "END", 0x07);
    write_text(screen, 24, 70, "bottom", 0x07);
    write_text(screen, 24, 79, "!", 0x07);
    screen.set_cursor(10, 5);
}

void show_key(Machine& machine, int count, platform::Keystroke key) {
    char line[40];
    std::snprintf(line, sizeof line, "key %d: %02X:%02X   ", count, key.character, key.scan);
    write_text(machine.screen(), 6 + (count - 1) % 15, 0, line, 0x07);
}

void pause_ten_ticks(Machine& machine) {
    uint16_t start = static_cast<uint16_t>(machine.read_ticks());
    while (static_cast<uint16_t>(machine.read_ticks() - start) < 10) {
    }
    write_text(machine.screen(), 5, 0, "pause done", 0x07);
}

#if KLENTO_ADDRESS_SANITIZER
void commit_a_fault(uint8_t key) {
    // volatile: the faults happen at run time, where the sanitizers look.
    volatile int index = 4;
    if (key == 'A') {
        auto block = std::make_unique<int[]>(4);
        block[index] = 1;
    }
    if (key == 'U') {
        volatile int number = INT_MAX - 4;
        number = number + index + 1;
    }
}
#endif

int run() {
    platform::terminal::TerminalHost host;
    platform::DosFiles files;
    Machine machine(host, files, host.adapter(), "");
    draw(machine);
    for (int count = 1;; ++count) {
        platform::Keystroke key = machine.read_key();
        if (key.character == 0x1B) break;
        show_key(machine, count, key);
        if (key.character == 'c') {
            TextScreen& screen = machine.screen();
            screen.set_cursor(screen.cursor_visible() ? TextScreen::kRows : 10, 5);
        }
        if (key.character == 'b') machine.character_out(0x07);
        if (key.character == 'p') pause_ten_ticks(machine);
        if (key.character == 'T') throw std::logic_error("the probe was told to throw");
#if KLENTO_ADDRESS_SANITIZER
        commit_a_fault(key.character);
#endif
    }
    return 0;
}

}  // namespace

int main() {
    if (!platform::terminal::check_terminal("terminal_probe")) return 1;
    try {
        return run();
    } catch (const platform::terminal::TerminalLost&) {
        return 1;
    }
}
