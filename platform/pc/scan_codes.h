// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/pc/keyboard.h"

// BIOS keystrokes of a US keyboard, as INT 16h function 00h reports them.
namespace platform::scan {

constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kOne = 0x02;  // the digit row, 1 to =, is 02h-0Dh
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kU = 0x16;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kM = 0x32;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B;  // F1-F10 are 3Bh-44h
constexpr uint8_t kF9 = 0x43;
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kKeypadMinus = 0x4A;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kKeypad5 = 0x4C;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kKeypadPlus = 0x4E;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
constexpr uint8_t kKeypadSlash = 0x35;
constexpr uint8_t kKeypadStar = 0x37;
constexpr uint8_t kShiftF1 = 0x54;  // Shift+F1-F10 are 54h-5Dh
constexpr uint8_t kCtrlF1 = 0x5E;   // Ctrl+F1-F10 are 5Eh-67h
constexpr uint8_t kAltF1 = 0x68;    // Alt+F1-F10 are 68h-71h
constexpr uint8_t kCtrlLeft = 0x73;
constexpr uint8_t kCtrlRight = 0x74;
constexpr uint8_t kCtrlEnd = 0x75;
constexpr uint8_t kCtrlPgDn = 0x76;
constexpr uint8_t kCtrlHome = 0x77;
constexpr uint8_t kAlt1 = 0x78;  // Alt+1 .. Alt+= are 78h-83h
constexpr uint8_t kCtrlPgUp = 0x84;
constexpr uint8_t kF11 = 0x85;
constexpr uint8_t kF12 = 0x86;
constexpr uint8_t kShiftF11 = 0x87;
constexpr uint8_t kShiftF12 = 0x88;
constexpr uint8_t kCtrlF11 = 0x89;
constexpr uint8_t kCtrlF12 = 0x8A;
constexpr uint8_t kAltF11 = 0x8B;
constexpr uint8_t kAltF12 = 0x8C;
constexpr uint8_t kCtrlUp = 0x8D;
constexpr uint8_t kCtrlKeypad5 = 0x8F;
constexpr uint8_t kCtrlDown = 0x91;
constexpr uint8_t kCtrlIns = 0x92;
constexpr uint8_t kCtrlDel = 0x93;
constexpr uint8_t kAltHome = 0x97;
constexpr uint8_t kAltUp = 0x98;
constexpr uint8_t kAltPgUp = 0x99;
constexpr uint8_t kAltLeft = 0x9B;
constexpr uint8_t kAltRight = 0x9D;
constexpr uint8_t kAltEnd = 0x9F;
constexpr uint8_t kAltDown = 0xA0;
constexpr uint8_t kAltPgDn = 0xA1;
constexpr uint8_t kAltIns = 0xA2;
constexpr uint8_t kAltDel = 0xA3;

// The scan code of the main-keyboard key that types an ASCII character
// (00h-7Fh, control characters as Ctrl+letter); 0 where no key types it.
uint8_t for_ascii(uint8_t character);

// The character that the same key types with Shift (a: A, 1: !); the
// character itself where Shift changes nothing or is already in it.
uint8_t shifted(uint8_t character);

// The keystroke that a main-keyboard key gives for an ASCII character.
inline Keystroke ascii(uint8_t character) {
    return {character, for_ascii(character)};
}
// An extended key: character code 00h.
constexpr Keystroke extended(uint8_t scan_code) {
    return {0x00, scan_code};
}

}  // namespace platform::scan
