// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/pc/cp437.h"
#include "platform/pc/host_text.h"
#include "platform/pc/scan_codes.h"

namespace platform::terminal {

namespace {

// Longer than any key's sequence or a terminal's answer (xterm's primary
// device attributes are 37 bytes): a run of parameter bytes this long is noise.
constexpr std::size_t kMaxSequence = 64;

enum class PasteMark { None, Start, End };

// The first unit of the held bytes: its length (0 while it is unfinished)
// and the keystroke it stands for, if any.
struct Unit {
    std::size_t length = 0;
    std::optional<Keystroke> key;
    // A sequence longer than any key's: the rest of it is dropped as it comes.
    bool runaway = false;
    std::optional<TerminalReport> report;
    PasteMark paste = PasteMark::None;
};

Unit make_unit(std::size_t length, std::optional<Keystroke> keystroke) {
    Unit u;
    u.length = length;
    u.key = keystroke;
    return u;
}
Unit unfinished() {
    return {};
}
Unit dropped(std::size_t length) {
    return make_unit(length, std::nullopt);
}
Unit key(std::size_t length, Keystroke keystroke) {
    return make_unit(length, keystroke);
}
Unit runaway(std::size_t length) {
    Unit u = dropped(length);
    u.runaway = true;
    return u;
}
Unit report(std::size_t length, TerminalReport r) {
    Unit u = dropped(length);
    u.report = std::move(r);
    return u;
}
Unit paste_mark(std::size_t length, PasteMark mark) {
    Unit u = dropped(length);
    u.paste = mark;
    return u;
}

// Scan codes of a key that escape sequences name, alone and with Shift,
// Ctrl and Alt; 0 where the BIOS has no code.
struct ExtendedKey {
    uint8_t plain, shift, ctrl, alt;
};

// Shift leaves the cursor and editing keys as they are.
constexpr ExtendedKey kUp{scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp};
constexpr ExtendedKey kDown{scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown};
constexpr ExtendedKey kRight{scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight};
constexpr ExtendedKey kLeft{scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
constexpr ExtendedKey kHome{scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome};
constexpr ExtendedKey kEnd{scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
constexpr ExtendedKey kPgUp{scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
constexpr ExtendedKey kPgDn{scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
constexpr ExtendedKey kIns{scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns};
constexpr ExtendedKey kDel{scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel};
// The keypad's 5 with Num Lock off.
constexpr ExtendedKey kCentre{scan::kKeypad5, scan::kKeypad5, scan::kCtrlKeypad5, 0x00};
constexpr ExtendedKey kBackTab{scan::kTab, scan::kTab, scan::kTab, scan::kTab};

constexpr ExtendedKey function_key(int n) {
    if (n == 11) return {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11};
    if (n == 12) return {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12};
    auto i = static_cast<uint8_t>(n - 1);
    return {static_cast<uint8_t>(scan::kF1 + i), static_cast<uint8_t>(scan::kShiftF1 + i),
            static_cast<uint8_t>(scan::kCtrlF1 + i), static_cast<uint8_t>(scan::kAltF1 + i)};
}

// Modifier bits, as the modifier parameter holds them plus one: xterm's
// Meta is the kitty protocol's Super, which has its own Meta; both count as
// Alt, as the PC has neither.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;
constexpr int kKittyMeta = 32;
constexpr int kCapsLock = 64;
constexpr int kAltLike = kAlt | kMeta | kKittyMeta;

int modifier_bits(int parameter) {
    return std::max(parameter - 1, 0);
}

std::optional<Keystroke> with_modifiers(const ExtendedKey& k, int bits) {
    uint8_t scan = k.plain;
    if (bits & kAltLike) {
        scan = k.alt;
    } else if (bits & kCtrl) {
        scan = k.ctrl;
    } else if (bits & kShift) {
        scan = k.shift;
    }
    if (scan == 0) return std::nullopt;
    return scan::extended(scan);
}

// The key of a final byte, with or without the SS3 introducer ("ESC O").
struct FinalKey {
    char final;
    ExtendedKey key;
};
constexpr std::array kFinalKeys{
    FinalKey{'A', kUp},
    FinalKey{'B', kDown},
    FinalKey{'C', kRight},
    FinalKey{'D', kLeft},
    FinalKey{'E', kCentre},
    FinalKey{'G', kCentre},
    FinalKey{'F', kEnd},
    FinalKey{'H', kHome},
    FinalKey{'P', function_key(1)},
    FinalKey{'Q', function_key(2)},
    FinalKey{'R', function_key(3)},
    FinalKey{'S', function_key(4)},
    FinalKey{'Z', kBackTab},
};

// rxvt: "ESC [ a" is Shift+Up, "ESC O a" Ctrl+Up.
constexpr std::string_view kRxvtArrows = "abcd";
constexpr std::array kRxvtArrowKeys{kUp, kDown, kRight, kLeft};

// "ESC [ n ~": VT220 editing keys and function keys (1 and 4 are Home and End
// of the VT220 Find and Select keys, 7 and 8 rxvt's Home and End).
std::optional<ExtendedKey> tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return kHome;
        case 2:
            return kIns;
        case 3:
            return kDel;
        case 4:
        case 8:
            return kEnd;
        case 5:
            return kPgUp;
        case 6:
            return kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(n - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(n - 11);
        case 23:
        case 24:
            return function_key(n - 12);
        default:
            return std::nullopt;
    }
}

// rxvt and the Linux console send Shift+F3 to Shift+F10 as the VT220's F13
// to F20 (Shift+F1 and Shift+F2 as F11 and F12, which cannot be told apart).
std::optional<ExtendedKey> shifted_function_key(int n) {
    constexpr std::array kCodes{25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i] == n) return function_key(static_cast<int>(i) + 3);
    }
    return std::nullopt;
}

// The application keypad: "ESC O" and a final byte, with the character that
// the key types with Num Lock on and the keypad's scan code (a digit's key is
// also the editing key named by its scan code: 0 is Ins, 8 Up).
struct KeypadKey {
    char final;
    Keystroke keystroke;
};
constexpr std::array kKeypad{
    KeypadKey{'p', {'0', scan::kIns}},         KeypadKey{'q', {'1', scan::kEnd}},
    KeypadKey{'r', {'2', scan::kDown}},        KeypadKey{'s', {'3', scan::kPgDn}},
    KeypadKey{'t', {'4', scan::kLeft}},        KeypadKey{'u', {'5', scan::kKeypad5}},
    KeypadKey{'v', {'6', scan::kRight}},       KeypadKey{'w', {'7', scan::kHome}},
    KeypadKey{'x', {'8', scan::kUp}},          KeypadKey{'y', {'9', scan::kPgUp}},
    KeypadKey{'n', {'.', scan::kDel}},         KeypadKey{'j', {'*', scan::kKeypadStar}},
    KeypadKey{'k', {'+', scan::kKeypadPlus}},  KeypadKey{'m', {'-', scan::kKeypadMinus}},
    KeypadKey{'o', {'/', scan::kKeypadSlash}}, KeypadKey{'M', {0x0D, scan::kEnter}},
};

std::optional<Keystroke> application_keypad_key(char final) {
    for (const KeypadKey& k : kKeypad) {
        if (k.final == final) return k.keystroke;
    }
    return std::nullopt;
}

// The kitty protocol's codes of the keypad: KP_0 to KP_ENTER, named here by
// their application keypad finals; KP_EQUAL and KP_SEPARATOR, which the PC
// has not; then KP_LEFT to KP_BEGIN, the keys with Num Lock off.
constexpr int kKeypadFirstCode = 57399;
constexpr std::string_view kKeypadCodeFinals = "pqrstuvwxynojmkM";
constexpr int kKeypadCursorFirstCode = 57417;
constexpr std::array kKeypadCursorKeys{kLeft, kRight, kUp,  kDown, kPgUp,  kPgDn,
                                       kHome, kEnd,   kIns, kDel,  kCentre};
constexpr int kKeypadLastCode = kKeypadCursorFirstCode + int{kKeypadCursorKeys.size()} - 1;
// The cursor keys that the keypad's 0-9 and point share their keys with.
constexpr std::array kKeypadDigitCursorKeys{kIns,   kEnd,  kDown, kPgDn, kLeft, kCentre,
                                            kRight, kHome, kUp,   kPgUp, kDel};

// A keypad key that the terminal names by its own code. With Ctrl or Shift
// a digit is the cursor key on its key, as on the PC with Num Lock on.
std::optional<Keystroke> keypad_code_key(int code, int bits) {
    // Alt with a keypad key makes a character code on the PC, not a keystroke.
    if (bits & kAltLike) return std::nullopt;
    if (code >= kKeypadCursorFirstCode) {
        return with_modifiers(kKeypadCursorKeys[code - kKeypadCursorFirstCode], bits);
    }
    const auto i = static_cast<std::size_t>(code - kKeypadFirstCode);
    if (i >= kKeypadCodeFinals.size()) return std::nullopt;
    const Keystroke k = *application_keypad_key(kKeypadCodeFinals[i]);
    if (k.character == 0x0D) return scan::ascii(bits & kCtrl ? 0x0A : 0x0D);
    if (i < kKeypadDigitCursorKeys.size()) {
        if (bits & (kCtrl | kShift)) return with_modifiers(kKeypadDigitCursorKeys[i], bits);
        return k;
    }
    if (bits & kCtrl) return std::nullopt;
    return k;
}

bool is_keypad_code(int code) {
    return code >= kKeypadFirstCode && code <= kKeypadLastCode;
}

bool is_letter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Ctrl with a key of the main keyboard: a letter, or a key of the control
// characters 00h and 1Bh-1Fh (with Shift or without), or Space.
constexpr std::string_view kCtrlSymbols = "@[\\]^_";
constexpr std::string_view kCtrlSymbolsUnshifted = "2{|}6-";

std::optional<Keystroke> ctrl_key(uint8_t c) {
    if (c == ' ') return Keystroke{' ', scan::kSpace};
    if (is_letter(c)) return Keystroke{static_cast<uint8_t>(c & 0x1F), scan::for_ascii(c)};
    std::size_t i = kCtrlSymbols.find(static_cast<char>(c));
    if (i == std::string_view::npos) i = kCtrlSymbolsUnshifted.find(static_cast<char>(c));
    if (i == std::string_view::npos) return std::nullopt;
    const auto symbol = static_cast<uint8_t>(kCtrlSymbols[i]);
    return Keystroke{static_cast<uint8_t>(symbol & 0x1F), scan::for_ascii(symbol)};
}

// The key of one byte below 80h typed alone. The control characters that no
// Ctrl+letter types come from the keys that the PC types them with.
Keystroke plain_key(uint8_t byte) {
    switch (byte) {
        case 0x00:
            return {0x00, scan::for_ascii('2')};
        case 0x08:
        case 0x7F:
            return {0x08, scan::kBackspace};
        case 0x1C:
            return {0x1C, scan::for_ascii('\\')};
        case 0x1D:
            return {0x1D, scan::for_ascii(']')};
        case 0x1E:
            return {0x1E, scan::for_ascii('6')};
        case 0x1F:
            return {0x1F, scan::for_ascii('-')};
        default:
            return scan::ascii(byte);
    }
}

// Alt with the key of one byte below 80h.
std::optional<Keystroke> alt_key(uint8_t byte) {
    if (byte == ' ') return Keystroke{' ', scan::kSpace};
    Keystroke plain = plain_key(byte);
    if (plain.scan == 0) return std::nullopt;
    // The digit row's keys, 1 to =, have Alt codes of their own.
    if (plain.scan >= scan::kOne && plain.scan <= scan::kEquals) {
        return scan::extended(scan::kAlt1 + plain.scan - scan::kOne);
    }
    return scan::extended(plain.scan);
}

// Enter, Tab, Esc and Backspace (by the byte they send alone) with modifiers.
std::optional<Keystroke> control_key(uint8_t byte, int bits) {
    if (bits & kAltLike) return alt_key(byte);
    if (bits & kCtrl) {
        if (byte == 0x0D) return scan::ascii(0x0A);
        if (byte == 0x7F) return scan::ascii(0x7F);
        if (byte == 0x09) return std::nullopt;  // the PC's Ctrl+Tab is no keystroke of function 00h
    }
    if (byte == 0x09 && (bits & kShift)) return scan::extended(scan::kTab);
    return plain_key(byte);
}

constexpr char32_t kPrivateUseFirst = 0xE000;

// A key that the terminal names by the code point of its character (the
// kitty protocol's, or xterm's modifyOtherKeys), with modifier bits.
std::optional<Keystroke> code_point_key(int code, int bits) {
    if (is_keypad_code(code)) return keypad_code_key(code, bits);
    switch (code) {
        case 0x0D:
        case 0x09:
        case 0x1B:
        case 0x7F:
            return control_key(static_cast<uint8_t>(code), bits);
        case 0x08:
            return control_key(0x7F, bits);
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) {
        auto c = static_cast<uint8_t>(code);
        if (bits & kAltLike) return alt_key(c);
        if (bits & kCtrl) return ctrl_key(c);
        if (bits & kShift) c = scan::shifted(c);
        if ((bits & kCapsLock) && is_letter(c)) c ^= 0x20;
        return scan::ascii(c);
    }
    // Another character, as if typed in UTF-8; the PC has no Alt or Ctrl with it.
    const auto character = static_cast<char32_t>(code);
    if (code < 0x80 || character >= kPrivateUseFirst || (bits & (kAltLike | kCtrl))) {
        return std::nullopt;
    }
    std::optional<uint8_t> byte = cp437::cp437_for(character);
    if (!byte) return std::nullopt;
    return Keystroke{*byte, 0x00};
}

// The text that a key types, by its first code point, as it would come in UTF-8.
std::optional<Keystroke> text_key(int code) {
    if (code >= 0x20 && code < 0x7F) return scan::ascii(static_cast<uint8_t>(code));
    const auto character = static_cast<char32_t>(code);
    if (code < 0x80 || character >= kPrivateUseFirst) return std::nullopt;
    std::optional<uint8_t> byte = cp437::cp437_for(character);
    if (!byte) return std::nullopt;
    return Keystroke{*byte, 0x00};
}

// The kitty protocol's event types, in the modifiers' sub-parameter.
constexpr int kPress = 1;
constexpr int kRelease = 3;

// A sequence's parameter bytes: each field's number, and the event type.
// Other sub-parameters (the kitty protocol's alternate keys and text) are
// left out.
struct Parameters {
    std::vector<int> numbers;
    int event = kPress;
};

bool is_private_marker(char c) {
    return c >= '<' && c <= '?';
}

// None when the bytes carry a private marker ("<", "=", ">", "?"), which no key uses.
std::optional<Parameters> parameters(std::string_view bytes) {
    Parameters out;
    if (bytes.empty()) return out;
    out.numbers.push_back(0);
    int sub_parameter = 0;
    for (char c : bytes) {
        if (c >= '0' && c <= '9') {
            int* number = nullptr;
            if (sub_parameter == 0) number = &out.numbers.back();
            if (sub_parameter == 1 && out.numbers.size() == 2) number = &out.event;
            if (number != nullptr) *number = std::min(*number * 10 + (c - '0'), 99999);
        } else if (c == ';') {
            out.numbers.push_back(0);
            sub_parameter = 0;
        } else if (c == ':') {
            ++sub_parameter;
            if (sub_parameter == 1 && out.numbers.size() == 2) out.event = 0;
        } else {
            return std::nullopt;
        }
    }
    if (out.event == 0) out.event = kPress;
    return out;
}

// A terminal's answer to a query: a CSI sequence with a private marker.
std::optional<TerminalReport> report_of(std::string_view parameter_bytes, char final) {
    if (parameter_bytes.empty()) return std::nullopt;
    const char marker = parameter_bytes[0];
    std::optional<Parameters> p = parameters(parameter_bytes.substr(1));
    if (!p) return std::nullopt;
    using Kind = TerminalReport::Kind;
    std::optional<Kind> kind;
    if (marker == '?' && final == 'u') kind = Kind::KeyboardFlags;
    if (marker == '?' && final == 'c') kind = Kind::PrimaryAttributes;
    if (marker == '>' && final == 'c') kind = Kind::SecondaryAttributes;
    if (marker == '>' && final == 'm') kind = Kind::KeyModifierOption;
    if (!kind) return std::nullopt;
    return TerminalReport{*kind, std::move(p->numbers), {}};
}

// A complete sequence: introducer '[' (CSI) or 'O' (SS3), parameter bytes,
// final byte; prefix holds the modifier bits of an Esc sent before it.
std::optional<Keystroke> sequence_key(char introducer, std::string_view parameter_bytes, char final,
                                      int prefix) {
    std::optional<Parameters> p = parameters(parameter_bytes);
    if (!p || p->event == kRelease) return std::nullopt;
    const std::vector<int>& numbers = p->numbers;

    if (introducer == 'O' && numbers.empty()) {
        if (std::optional<Keystroke> k = application_keypad_key(final)) {
            // Alt with a keypad key makes a character code on the PC, not a keystroke.
            return prefix == 0 ? k : std::nullopt;
        }
    }
    // "CSI code ; m u": a key by its character (the kitty protocol, xterm's
    // formatOtherKeys).
    if (introducer == '[' && final == 'u') {
        if (numbers.empty()) return std::nullopt;
        int bits = numbers.size() > 1 ? modifier_bits(numbers[1]) : 0;
        // The text it types (the kitty protocol's third field), but for the
        // keypad's keys, which are the keypad's whatever Num Lock says.
        const bool typed_text = numbers.size() > 2 && numbers[2] != 0;
        if (typed_text && !is_keypad_code(numbers[0]) && !((bits | prefix) & (kAltLike | kCtrl))) {
            return text_key(numbers[2]);
        }
        return code_point_key(numbers[0], bits | prefix);
    }
    if (std::size_t i = kRxvtArrows.find(final); i != std::string_view::npos && numbers.empty()) {
        return with_modifiers(kRxvtArrowKeys[i], (introducer == 'O' ? kCtrl : kShift) | prefix);
    }

    // "CSI n ; m ~" (xterm, VT220) and rxvt's "CSI n ^" (Ctrl), "$" (Shift), "@" (Ctrl+Shift).
    if (introducer == '[' && (final == '~' || final == '^' || final == '$' || final == '@')) {
        if (numbers.empty()) return std::nullopt;
        int bits = numbers.size() > 1 ? modifier_bits(numbers[1]) : 0;
        // xterm's modifyOtherKeys: "CSI 27 ; m ; code ~"; the kitty protocol's KP_BEGIN.
        if (final == '~' && numbers[0] == 27 && numbers.size() >= 3) {
            return code_point_key(numbers[2], bits | prefix);
        }
        if (final == '~' && is_keypad_code(numbers[0])) {
            return keypad_code_key(numbers[0], bits | prefix);
        }
        std::optional<ExtendedKey> k = tilde_key(numbers[0]);
        if (!k) {
            k = shifted_function_key(numbers[0]);
            bits |= kShift;
        }
        if (!k) return std::nullopt;
        if (final == '^') bits = kCtrl;
        if (final == '$') bits = kShift;
        if (final == '@') bits = kCtrl | kShift;
        return with_modifiers(*k, bits | prefix);
    }

    // "CSI 1 ; m X", and the older "ESC O m X".
    int bits = 0;
    if (numbers.size() >= 2) {
        bits = modifier_bits(numbers[1]);
    } else if (introducer == 'O' && numbers.size() == 1) {
        bits = modifier_bits(numbers[0]);
    }
    for (const FinalKey& k : kFinalKeys) {
        if (k.final == final) return with_modifiers(k.key, bits | prefix);
    }
    return std::nullopt;
}

bool is_parameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool is_final(char c) {
    return c >= 0x40 && c <= 0x7E;
}
bool goes_on_sequence(char c) {
    return is_parameter(c) || is_intermediate(c);
}

// bytes[0] is Esc and bytes[1] the introducer; prefix as for sequence_key.
Unit parse_sequence(std::string_view bytes, int prefix) {
    char introducer = bytes[1];
    // The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
    if (introducer == '[' && bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() < 4) return unfinished();
        char letter = bytes[3];
        if (letter >= 'A' && letter <= 'E')
            return make_unit(4, with_modifiers(function_key(letter - 'A' + 1), prefix));
        return dropped(4);
    }
    // Nothing past the longest sequence is looked at, so a sequence ends in
    // the same place however its bytes were split into reads.
    const std::size_t end = std::min(bytes.size(), kMaxSequence);
    std::size_t i = 2;
    while (i < end && is_parameter(bytes[i])) ++i;
    std::size_t parameters_end = i;
    // rxvt ends Shift's sequences with "$", elsewhere an intermediate byte
    // (as in a terminal's answer, which starts with a private marker).
    if (introducer == '[' && i < end && bytes[i] == '$' && !is_private_marker(bytes[2])) {
        return make_unit(i + 1, sequence_key(introducer, bytes.substr(2, i - 2), '$', prefix));
    }
    while (i < end && is_intermediate(bytes[i])) ++i;
    if (i == end) return end == kMaxSequence ? runaway(end) : unfinished();
    // A byte that cannot go on a sequence ends it unfinished: drop what came
    // before it and let it start afresh.
    if (!is_final(bytes[i])) return dropped(i);
    std::optional<Keystroke> k;
    if (i == parameters_end) {
        const std::string_view parameter_bytes = bytes.substr(2, i - 2);
        if (introducer == '[' && prefix == 0) {
            if (std::optional<TerminalReport> r = report_of(parameter_bytes, bytes[i])) {
                return report(i + 1, std::move(*r));
            }
            if (bytes[i] == '~' && parameter_bytes == "200") {
                return paste_mark(i + 1, PasteMark::Start);
            }
            if (bytes[i] == '~' && parameter_bytes == "201") {
                return paste_mark(i + 1, PasteMark::End);
            }
        }
        k = sequence_key(introducer, parameter_bytes, bytes[i], prefix);
    }
    return make_unit(i + 1, k);
}

// The answers that come as device control strings with 7-bit controls:
// xterm's to XTVERSION, "DCS > | text ST", and to XTGETTCAP, "DCS 1 + r
// name = value ST" (or "DCS 0 + r name ST" for a capability it has not),
// name and value in hex. Any other byte after "ESC P" makes it Alt+P.
constexpr std::string_view kVersionIntroducer = "\x1BP>|";
constexpr std::string_view kCapabilityIntroducer = "\x1BP1+r";
constexpr std::string_view kNoCapabilityIntroducer = "\x1BP0+r";
constexpr std::array kStringIntroducers{kVersionIntroducer, kCapabilityIntroducer,
                                        kNoCapabilityIntroducer};
// Longer than any terminal's name and version: past it, the string is noise.
constexpr std::size_t kMaxReport = 128;

// Whether the bytes are the start of an answer's introducer, short of all of it.
bool is_string_introducer_start(std::string_view held) {
    return std::any_of(kStringIntroducers.begin(), kStringIntroducers.end(),
                       [&](std::string_view introducer) {
                           return held.size() < introducer.size() && introducer.starts_with(held);
                       });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "636f6c6f7273=323536" as "colors=256"; none if it is not hex.
std::optional<std::string> from_hex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' || text[i] == ';') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size() || hex_digit(text[i]) < 0 || hex_digit(text[i + 1]) < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1]));
        ++i;
    }
    return out;
}

Unit parse_control_string(std::string_view bytes) {
    std::optional<std::string_view> introducer;
    bool may_be_one = false;
    for (std::string_view candidate : kStringIntroducers) {
        const std::size_t known = std::min(bytes.size(), candidate.size());
        if (bytes.substr(0, known) != candidate.substr(0, known)) continue;
        may_be_one = true;
        if (known == candidate.size()) introducer = candidate;
    }
    if (!may_be_one) return make_unit(2, alt_key('P'));
    if (!introducer) return unfinished();
    // As for sequences, nothing past the longest is looked at.
    const std::string_view window = bytes.substr(0, kMaxReport);
    const std::size_t esc = window.find('\x1B', introducer->size());
    const bool full = window.size() == kMaxReport;
    if (esc == std::string_view::npos) return full ? dropped(kMaxReport) : unfinished();
    if (esc + 1 == window.size()) return full ? dropped(esc) : unfinished();
    // Cut short by another Esc, which starts afresh.
    if (window[esc + 1] != '\\') return dropped(esc);
    const std::string_view text = window.substr(introducer->size(), esc - introducer->size());
    if (*introducer == kVersionIntroducer) {
        return report(esc + 2, {TerminalReport::Kind::Version, {}, std::string(text)});
    }
    std::optional<std::string> decoded = from_hex(text);
    if (!decoded) return dropped(esc + 2);
    const int has = *introducer == kCapabilityIntroducer ? 1 : 0;
    return report(esc + 2, {TerminalReport::Kind::Capability, {has}, std::move(*decoded)});
}

bool is_introducer(char c) {
    return c == '[' || c == 'O';
}

Unit parse_escape(std::string_view bytes) {
    if (bytes.size() < 2) return unfinished();
    auto next = static_cast<uint8_t>(bytes[1]);
    if (is_introducer(next)) return parse_sequence(bytes, 0);
    if (next == 'P') return parse_control_string(bytes);
    if (next == 0x1B) {
        // Esc before a key's sequence is Alt with that key: rxvt sends Alt so,
        // and tmux for the keypad.
        if (bytes.size() < 3) return unfinished();
        if (is_introducer(bytes[2])) {
            Unit unit = parse_sequence(bytes.substr(1), kAlt);
            if (unit.length != 0) ++unit.length;
            return unit;
        }
        return key(1, scan::ascii(0x1B));
    }
    // Esc before a character outside ASCII: Esc alone.
    if (next >= 0x80) return key(1, scan::ascii(0x1B));
    return make_unit(2, alt_key(next));
}

Unit parse_utf8(std::string_view bytes) {
    const host_text::Utf8Character utf8 = host_text::decode_utf8(bytes);
    if (!utf8.complete) return unfinished();
    if (!utf8.character) return dropped(utf8.length);
    std::optional<uint8_t> byte = cp437::cp437_for(*utf8.character);
    if (!byte) return dropped(utf8.length);
    return key(utf8.length, {*byte, 0x00});
}

Unit parse(std::string_view bytes) {
    auto first = static_cast<uint8_t>(bytes[0]);
    if (first == 0x1B) return parse_escape(bytes);
    if (first >= 0x80) return parse_utf8(bytes);
    return key(1, plain_key(first));
}

// The starts of the answers to the host's questions.
constexpr std::array<std::string_view, 5> kAnswerStarts = {
    "\x1B[?", "\x1B[>", kVersionIntroducer, kCapabilityIntroducer, kNoCapabilityIntroducer};

}  // namespace

bool KeyDecoder::holding_answer() const {
    const std::string_view held = m_pending;
    if (held.empty()) return false;
    return std::any_of(kAnswerStarts.begin(), kAnswerStarts.end(), [&](std::string_view start) {
        const std::size_t common = std::min(held.size(), start.size());
        return held.substr(0, common) == start.substr(0, common);
    });
}

void KeyDecoder::note_key_taken() {
    if (m_in_paste) m_pasted = true;
}

std::vector<Keystroke> KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
    std::vector<Keystroke> out;
    // A pause between reads ends a runaway sequence as well.
    if (now_ms - m_last_byte_ms >= kEscapeTimeoutMs) m_in_runaway = false;
    if (now_ms - m_last_byte_ms >= kLostPasteEndMs) m_in_paste = false;
    m_pending += bytes;
    while (!m_pending.empty()) {
        if (m_in_runaway) {
            // Dropped up to the first byte that cannot go on a sequence,
            // which starts afresh.
            const auto rest =
                std::find_if_not(m_pending.begin(), m_pending.end(), goes_on_sequence);
            m_in_runaway = rest == m_pending.end();
            m_pending.erase(m_pending.begin(), rest);
            continue;
        }
        Unit unit = parse(m_pending);
        if (unit.length == 0) break;
        if (unit.paste != PasteMark::None) {
            m_in_paste = unit.paste == PasteMark::Start;
            m_pasted = true;
        }
        if (unit.key) {
            out.push_back(*unit.key);
            note_key_taken();
        }
        if (unit.report) m_reports.push_back(std::move(*unit.report));
        m_in_runaway = unit.runaway;
        m_pending.erase(0, unit.length);
    }
    if (!bytes.empty()) m_last_byte_ms = now_ms;
    return out;
}

std::vector<Keystroke> KeyDecoder::expire(int64_t now_ms) {
    std::optional<int64_t> deadline = deadline_ms();
    if (!deadline || now_ms < *deadline) return {};
    // Alone, the held bytes are Esc, or Alt+[, Alt+O or Alt+P; any of them perhaps
    // after an Esc that waited to see whether a sequence followed.
    std::string_view held = m_pending;
    bool esc_first = held.starts_with("\x1B\x1B");
    if (esc_first) held.remove_prefix(1);
    std::vector<Keystroke> last;
    if (held == "\x1B") {
        last = {scan::ascii(0x1B)};
    } else if (held == "\x1B[" || held == "\x1BO" || held == "\x1BP") {
        last = {*alt_key(static_cast<uint8_t>(held[1]))};
    } else if (held.size() > 2 && is_string_introducer_start(held)) {
        // The start of an answer, or Alt+P and the keys after it.
        last = {*alt_key('P')};
        for (char c : held.substr(2)) last.push_back(plain_key(static_cast<uint8_t>(c)));
    }
    std::vector<Keystroke> out;
    if (!last.empty() && esc_first) out.push_back(scan::ascii(0x1B));
    out.insert(out.end(), last.begin(), last.end());
    m_pending.clear();
    if (!out.empty()) note_key_taken();
    return out;
}

std::vector<TerminalReport> KeyDecoder::take_reports() {
    return std::exchange(m_reports, {});
}

bool KeyDecoder::take_pasted() {
    return std::exchange(m_pasted, false);
}

std::optional<int64_t> KeyDecoder::deadline_ms() const {
    if (m_pending.empty()) return std::nullopt;
    if (m_answers == Answers::Awaited && holding_answer()) return std::nullopt;
    return m_last_byte_ms + kEscapeTimeoutMs;
}

}  // namespace platform::terminal
