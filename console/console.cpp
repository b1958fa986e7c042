// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include "console/markup.h"

namespace console {

namespace {
// Small console helpers: a timed pause, a notice of an aborted action, and numbers printed with
// commas between thousands. The printing ones write through the console's screen, and print_number
// first builds its digits in the caller's InputLine, overwriting what was there.
constexpr uint16_t kPauseTicks = 10;
}

void pause(Console& console) {
    // Only the low 16 bits of the tick count are kept, and the difference is cut to 16 bits too,
    // so a wrap does no harm: from 65530 to 4 counts as 10.
    uint16_t start = static_cast<uint16_t>(console.machine.read_ticks());
    while (static_cast<uint16_t>(console.machine.read_ticks() - start) < kPauseTicks) {
    }
}

void aborted_notice(Console& console) {
    using namespace markup;
    console.screen.print_markup(build({CLS}));
    console.screen.set_cursor(12, 30);
    console.screen.print_markup(build({ATTR(0x0F), "<<<<< ABORTED >>>>>", NL, NL, SHOWCUR}));
    pause(console);
}

void print_number(Console& console, uint16_t count, InputLine& work) {
    // Groups of four digits, least significant first.
    uint16_t groups[2] = {};
    int group_count = 0;
    uint16_t rest = count;
    do {
        groups[group_count++] = rest % 10000;
        rest /= 10000;
    } while (rest != 0);

    int n = 0;
    for (int g = group_count - 1; g >= 0; --g) {
        char digits[4];
        int length = 0;
        uint16_t value = groups[g];
        do {
            digits[length++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        // Groups below the leading one need their zeros: 10005 splits into 5 and 1, and without
        // padding would read "15".
        if (g != group_count - 1) {
            while (length < 4) digits[length++] = '0';
        }
        while (length > 0) work.buffer[n++] = static_cast<uint8_t>(digits[--length]);
    }
    work.buffer[n] = 0;

    // The leading part takes 1 to 3 digits so that the rest divides into threes: "65535" prints
    // "65", then ",535".
    int first = n <= 3 ? n : (n % 3 == 0 ? 3 : n % 3);
    for (int i = 0; i < first; ++i) console.screen.print_char(work.buffer[i]);
    for (int i = first; i < n; i += 3) {
        console.screen.print_char(',');
        for (int j = i; j < i + 3; ++j) console.screen.print_char(work.buffer[j]);
    }
}

std::string with_commas(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in "1234567" before i = 1 and i =
        // 4.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

void print_two_digit_number(Console& console, uint16_t count, InputLine& work) {
    using namespace markup;
    // Only a single digit gets the leading zero: 7 prints "07", while 123 keeps its three digits.
    if (count <= 9) console.screen.print_markup(build({"0", SHOWCUR}));
    print_number(console, count, work);
}

}  // namespace console
