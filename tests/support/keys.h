// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pc/keyboard.h"
#include "platform/pc/scan_codes.h"

// The keystrokes that tests type by name, as the BIOS delivers them.
namespace test_support::keys {

// Gives tests ready keystrokes to queue on a host, each a constant that pairs a character with a
// scan code or is built from a scan code by extended().
inline constexpr platform::Keystroke kEnter{0x0D, platform::scan::kEnter};
inline constexpr platform::Keystroke kEsc{0x1B, platform::scan::kEsc};
inline constexpr platform::Keystroke kBackspace{0x08, platform::scan::kBackspace};
// Shares Backspace's scan code, so the character alone, 0x7F against 0x08, tells the two apart.
inline constexpr platform::Keystroke kCtrlBackspace{0x7F, platform::scan::kBackspace};
inline constexpr platform::Keystroke kTab{0x09, platform::scan::kTab};
// The scan code must be written with its namespace: a bare kF1 here would mean the keystroke being
// defined. The same goes for the keys below.
inline constexpr platform::Keystroke kF1 = platform::scan::extended(platform::scan::kF1);
inline constexpr platform::Keystroke kF9 = platform::scan::extended(platform::scan::kF9);
inline constexpr platform::Keystroke kUp = platform::scan::extended(platform::scan::kUp);
inline constexpr platform::Keystroke kDown = platform::scan::extended(platform::scan::kDown);
inline constexpr platform::Keystroke kLeft = platform::scan::extended(platform::scan::kLeft);
inline constexpr platform::Keystroke kRight = platform::scan::extended(platform::scan::kRight);
inline constexpr platform::Keystroke kHome = platform::scan::extended(platform::scan::kHome);
inline constexpr platform::Keystroke kEnd = platform::scan::extended(platform::scan::kEnd);
inline constexpr platform::Keystroke kPgUp = platform::scan::extended(platform::scan::kPgUp);
inline constexpr platform::Keystroke kPgDn = platform::scan::extended(platform::scan::kPgDn);

}  // namespace test_support::keys
