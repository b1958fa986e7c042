// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform::terminal {
namespace {

using Keys = std::vector<Keystroke>;

// Checks how KeyDecoder turns the bytes a terminal sends into pairs of character and scan code,
// and how it sorts answers to queries and pasted text from typed keys. The table cases feed one
// burst and then let time run out; the later tests call feed and expire with times of their own.
// The clock is just the millisecond number passed in, so nothing sleeps. Bytes of an unfinished
// sequence stay in the decoder until a later feed completes them or an expire gives them up. Key
// lists are compared as hex text, so a failure prints readable codes.
std::string hex(const Keys& keys) {
    std::string out;
    char buffer[16];
    for (Keystroke k : keys) {
        std::snprintf(buffer, sizeof buffer, "%02X/%02X ", k.character, k.scan);
        out += buffer;
    }
    return out;
}

// All the keystrokes of a burst of bytes, once the terminal has gone quiet.
Keys decode(const std::string& bytes) {
    KeyDecoder decoder;
    Keys keys = decoder.feed(bytes, 0);
    // Time 1000 is long past the escape timeout, so what feed held back is settled: a lone Esc
    // becomes a key, a half sequence is dropped.
    Keys late = decoder.expire(1000);
    // Held bytes come after the keys already given, so the order typed is kept.
    keys.insert(keys.end(), late.begin(), late.end());
    return keys;
}

struct Case {
    const char* name;
    // A std::string, since ctrl space is a zero byte. Some literals are split after the Esc
    // because a hex escape takes in each hex digit that follows: "\x1Ba" would be one escape, not
    // Esc and a.
    std::string bytes;
    // Character first, then scan code. Keys without a character, such as cursor and function keys
    // and Alt with a letter, have 0x00 there; characters from UTF-8 beyond ASCII have scan code
    // 0x00 instead.
    Keys keys;
};

// Many sequences that give no key are followed by a letter, as in Esc [99~g. The expected 67/22
// for g shows both that the sequence gave nothing and that it ended at its final byte, without
// swallowing the next key. An empty key list means the bytes are dropped. When a control byte or
// Esc breaks into a sequence, what was read is dropped and the new byte starts afresh: Esc [1,
// Enter, x gives Enter and x.
const Case kCases[] = {
    // Main keyboard.
    {"lower case letter", "a", {{0x61, 0x1E}}},
    {"upper case letter", "M", {{0x4D, 0x32}}},
    {"digit", "8", {{0x38, 0x09}}},
    {"punctuation", "*.", {{0x2A, 0x09}, {0x2E, 0x34}}},
    {"space", " ", {{0x20, 0x39}}},
    {"enter", "\r", {{0x0D, 0x1C}}},
    {"ctrl enter", "\n", {{0x0A, 0x1C}}},
    {"tab", "\t", {{0x09, 0x0F}}},
    {"backspace as DEL", "\x7F", {{0x08, 0x0E}}},
    {"backspace as BS", "\x08", {{0x08, 0x0E}}},
    {"ctrl letter", "\x01\x1A", {{0x01, 0x1E}, {0x1A, 0x2C}}},
    {"ctrl space", std::string(1, '\0'), {{0x00, 0x03}}},
    {"ctrl bracket", "\x1D", {{0x1D, 0x1B}}},
    {"a run of keys", "ab\r", {{0x61, 0x1E}, {0x62, 0x30}, {0x0D, 0x1C}}},

    // Esc and Alt.
    {"lone esc", "\x1B", {{0x1B, 0x01}}},
    {"alt letter",
     "\x1B"
     "a",
     {{0x00, 0x1E}}},
    {"alt shifted letter", "\x1BX", {{0x00, 0x2D}}},
    {"alt digit",
     "\x1B"
     "1",
     {{0x00, 0x78}}},
    {"alt zero",
     "\x1B"
     "0",
     {{0x00, 0x81}}},
    {"alt equals", "\x1B=", {{0x00, 0x83}}},
    {"alt shifted digit", "\x1B!", {{0x00, 0x78}}},
    {"alt backspace", "\x1B\x7F", {{0x00, 0x0E}}},
    {"alt enter", "\x1B\r", {{0x00, 0x1C}}},
    {"alt space keeps the blank", "\x1B ", {{0x20, 0x39}}},
    {"alt bracket alone", "\x1B[", {{0x00, 0x1A}}},
    {"alt O alone", "\x1BO", {{0x00, 0x18}}},
    {"esc esc", "\x1B\x1B", {{0x1B, 0x01}, {0x1B, 0x01}}},
    {"esc esc esc", "\x1B\x1B\x1B", {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}}},
    {"esc then alt letter",
     "\x1B\x1B"
     "a",
     {{0x1B, 0x01}, {0x00, 0x1E}}},
    {"esc then alt bracket alone", "\x1B\x1B[", {{0x1B, 0x01}, {0x00, 0x1A}}},
    {"esc then alt O alone", "\x1B\x1BO", {{0x1B, 0x01}, {0x00, 0x18}}},
    // rxvt sends Alt with a cursor or function key as Esc before its sequence, tmux so for the
    // keypad.
    {"esc before a sequence is alt", "\x1B\x1B[A", {{0x00, 0x98}}},
    {"esc before an SS3 sequence", "\x1B\x1BOD", {{0x00, 0x9B}}},
    {"esc before rxvt ctrl up", "\x1B\x1BOa", {{0x00, 0x98}}},
    {"esc before rxvt F1", "\x1B\x1B[11~", {{0x00, 0x68}}},
    {"esc before rxvt ctrl home", "\x1B\x1B[7^", {{0x00, 0x97}}},
    {"esc before linux F5", "\x1B\x1B[[E", {{0x00, 0x6C}}},
    {"esc before keypad 8 has no code",
     "\x1B\x1BOx"
     "a",
     {{0x61, 0x1E}}},
    {"esc before keypad enter has no code", "\x1B\x1BOM", {}},
    {"esc before an unknown sequence", "\x1B\x1B[99~g", {{0x67, 0x22}}},

    // Cursor and editing keys in their several encodings.
    {"up normal", "\x1B[A", {{0x00, 0x48}}},
    {"down application", "\x1BOB", {{0x00, 0x50}}},
    {"right", "\x1B[C", {{0x00, 0x4D}}},
    {"left", "\x1BOD", {{0x00, 0x4B}}},
    {"home CSI H", "\x1B[H", {{0x00, 0x47}}},
    {"home SS3 H", "\x1BOH", {{0x00, 0x47}}},
    {"home 1~", "\x1B[1~", {{0x00, 0x47}}},
    {"home 7~", "\x1B[7~", {{0x00, 0x47}}},
    {"end CSI F", "\x1B[F", {{0x00, 0x4F}}},
    {"end SS3 F", "\x1BOF", {{0x00, 0x4F}}},
    {"end 4~", "\x1B[4~", {{0x00, 0x4F}}},
    {"end 8~", "\x1B[8~", {{0x00, 0x4F}}},
    {"insert", "\x1B[2~", {{0x00, 0x52}}},
    {"delete", "\x1B[3~", {{0x00, 0x53}}},
    {"page up", "\x1B[5~", {{0x00, 0x49}}},
    {"page down", "\x1B[6~", {{0x00, 0x51}}},
    {"back tab", "\x1B[Z", {{0x00, 0x0F}}},
    {"keypad 5 without num lock", "\x1B[E", {{0x00, 0x4C}}},

    // Function keys.
    {"F1 SS3", "\x1BOP", {{0x00, 0x3B}}},
    {"F4 SS3", "\x1BOS", {{0x00, 0x3E}}},
    {"F1 11~", "\x1B[11~", {{0x00, 0x3B}}},
    {"F1 linux console", "\x1B[[A", {{0x00, 0x3B}}},
    {"F5 linux console", "\x1B[[E", {{0x00, 0x3F}}},
    {"F5", "\x1B[15~", {{0x00, 0x3F}}},
    {"F6", "\x1B[17~", {{0x00, 0x40}}},
    {"F9", "\x1B[20~", {{0x00, 0x43}}},
    {"F10", "\x1B[21~", {{0x00, 0x44}}},
    {"F11", "\x1B[23~", {{0x00, 0x85}}},
    {"F12", "\x1B[24~", {{0x00, 0x86}}},
    // rxvt and the Linux console: Shift+F3-F10 as the VT220's F13-F20.
    {"shift F3 as F13", "\x1B[25~", {{0x00, 0x56}}},
    {"shift F4 as F14", "\x1B[26~", {{0x00, 0x57}}},
    {"shift F5 as F15", "\x1B[28~", {{0x00, 0x58}}},
    {"shift F6 as F16", "\x1B[29~", {{0x00, 0x59}}},
    {"shift F7 as F17", "\x1B[31~", {{0x00, 0x5A}}},
    {"shift F8 as F18", "\x1B[32~", {{0x00, 0x5B}}},
    {"shift F9 as F19", "\x1B[33~", {{0x00, 0x5C}}},
    {"shift F10 as F20", "\x1B[34~", {{0x00, 0x5D}}},
    {"rxvt ctrl shift F3 is ctrl", "\x1B[25^", {{0x00, 0x60}}},
    {"no F-key between F16 and F17", "\x1B[30~g", {{0x67, 0x22}}},

    // xterm's modifiers: 2 Shift, 3 Alt, 5 Ctrl, 9 Meta; Alt wins over Ctrl over Shift.
    {"shift F1", "\x1B[1;2P", {{0x00, 0x54}}},
    {"ctrl F1", "\x1B[1;5P", {{0x00, 0x5E}}},
    {"alt F1", "\x1B[1;3P", {{0x00, 0x68}}},
    {"shift F1 old form", "\x1BO2P", {{0x00, 0x54}}},
    {"shift F10", "\x1B[21;2~", {{0x00, 0x5D}}},
    {"ctrl F10", "\x1B[21;5~", {{0x00, 0x67}}},
    {"alt F10", "\x1B[21;3~", {{0x00, 0x71}}},
    {"ctrl alt F10 is alt", "\x1B[21;7~", {{0x00, 0x71}}},
    {"meta F2 is alt", "\x1B[1;9Q", {{0x00, 0x69}}},
    {"shift F12", "\x1B[24;2~", {{0x00, 0x88}}},
    {"ctrl F11", "\x1B[23;5~", {{0x00, 0x89}}},
    {"alt F12", "\x1B[24;3~", {{0x00, 0x8C}}},
    {"ctrl left", "\x1B[1;5D", {{0x00, 0x73}}},
    {"ctrl right", "\x1B[1;5C", {{0x00, 0x74}}},
    {"ctrl home", "\x1B[1;5H", {{0x00, 0x77}}},
    {"ctrl end", "\x1B[1;5F", {{0x00, 0x75}}},
    {"ctrl page up", "\x1B[5;5~", {{0x00, 0x84}}},
    {"ctrl page down", "\x1B[6;5~", {{0x00, 0x76}}},
    {"ctrl up", "\x1B[1;5A", {{0x00, 0x8D}}},
    {"alt down", "\x1B[1;3B", {{0x00, 0xA0}}},
    {"shift up is up", "\x1B[1;2A", {{0x00, 0x48}}},
    {"alt delete", "\x1B[3;3~", {{0x00, 0xA3}}},
    {"alt keypad 5 has no code", "\x1B[1;3E", {}},
    {"rxvt ctrl up", "\x1BOa", {{0x00, 0x8D}}},
    {"rxvt shift left", "\x1B[d", {{0x00, 0x4B}}},
    {"rxvt ctrl delete", "\x1B[3^", {{0x00, 0x93}}},
    {"rxvt shift F1", "\x1B[11$", {{0x00, 0x54}}},
    {"rxvt ctrl shift F1 is ctrl", "\x1B[11@", {{0x00, 0x5E}}},
    {"sub-parameters are ignored", "\x1B[1;5:1D", {{0x00, 0x73}}},

    // The application keypad, with Num Lock's characters and the keypad's scan codes.
    {"keypad 0", "\x1BOp", {{'0', 0x52}}},
    {"keypad 1", "\x1BOq", {{'1', 0x4F}}},
    {"keypad 2", "\x1BOr", {{'2', 0x50}}},
    {"keypad 3", "\x1BOs", {{'3', 0x51}}},
    {"keypad 4", "\x1BOt", {{'4', 0x4B}}},
    {"keypad 5", "\x1BOu", {{'5', 0x4C}}},
    {"keypad 6", "\x1BOv", {{'6', 0x4D}}},
    {"keypad 7", "\x1BOw", {{'7', 0x47}}},
    {"keypad 8", "\x1BOx", {{'8', 0x48}}},
    {"keypad 9", "\x1BOy", {{'9', 0x49}}},
    {"keypad point", "\x1BOn", {{'.', 0x53}}},
    {"keypad star", "\x1BOj", {{'*', 0x37}}},
    {"keypad plus", "\x1BOk", {{'+', 0x4E}}},
    {"keypad minus", "\x1BOm", {{'-', 0x4A}}},
    {"keypad slash", "\x1BOo", {{'/', 0x35}}},
    {"keypad enter", "\x1BOM", {{0x0D, 0x1C}}},

    // Keys by their character and modifiers (the kitty keyboard protocol): the
    // keys that share a byte come apart as on the PC. Modifiers: 2 Shift, 3
    // Alt, 5 Ctrl, plus 64 for Caps Lock and 128 for Num Lock.
    {"kitty ctrl M", "\x1B[109;5u", {{0x0D, 0x32}}},
    {"kitty ctrl I", "\x1B[105;5u", {{0x09, 0x17}}},
    {"kitty ctrl bracket", "\x1B[91;5u", {{0x1B, 0x1A}}},
    {"kitty ctrl H", "\x1B[104;5u", {{0x08, 0x23}}},
    {"kitty ctrl J", "\x1B[106;5u", {{0x0A, 0x24}}},
    {"kitty ctrl enter", "\x1B[13;5u", {{0x0A, 0x1C}}},
    {"kitty shift enter", "\x1B[13;2u", {{0x0D, 0x1C}}},
    {"kitty alt enter", "\x1B[13;3u", {{0x00, 0x1C}}},
    {"kitty esc needs no wait", "\x1B[27u", {{0x1B, 0x01}}},
    {"kitty alt esc", "\x1B[27;3u", {{0x00, 0x01}}},
    {"kitty ctrl backspace", "\x1B[127;5u", {{0x7F, 0x0E}}},
    {"kitty alt backspace", "\x1B[127;3u", {{0x00, 0x0E}}},
    {"kitty shift tab", "\x1B[9;2u", {{0x00, 0x0F}}},
    {"kitty ctrl tab is no keystroke", "\x1B[9;5ug", {{0x67, 0x22}}},
    {"kitty alt letter", "\x1B[109;3u", {{0x00, 0x32}}},
    {"kitty alt digit", "\x1B[49;3u", {{0x00, 0x78}}},
    {"kitty ctrl letter", "\x1B[99;5u", {{0x03, 0x2E}}},
    {"kitty ctrl shift letter is ctrl", "\x1B[109;6u", {{0x0D, 0x32}}},
    {"kitty ctrl alt letter is alt", "\x1B[109;7u", {{0x00, 0x32}}},
    {"kitty alt shift letter is alt", "\x1B[109;4u", {{0x00, 0x32}}},
    {"kitty ctrl with num lock", "\x1B[109;133u", {{0x0D, 0x32}}},
    {"kitty ctrl space", "\x1B[32;5u", {{0x20, 0x39}}},
    {"kitty ctrl 2", "\x1B[50;5u", {{0x00, 0x03}}},
    {"kitty ctrl 6", "\x1B[54;5u", {{0x1E, 0x07}}},
    {"kitty ctrl minus", "\x1B[45;5u", {{0x1F, 0x0C}}},
    {"kitty ctrl backslash", "\x1B[92;5u", {{0x1C, 0x2B}}},
    {"kitty ctrl close bracket", "\x1B[93;5u", {{0x1D, 0x1B}}},
    {"kitty ctrl semicolon is no keystroke", "\x1B[59;5ug", {{0x67, 0x22}}},
    {"kitty shift letter", "\x1B[97;2u", {{0x41, 0x1E}}},
    {"kitty shift digit", "\x1B[49;2u", {{0x21, 0x02}}},
    {"kitty caps lock letter", "\x1B[97;65u", {{0x41, 0x1E}}},
    {"kitty caps lock and shift", "\x1B[97;66u", {{0x61, 0x1E}}},
    {"kitty plain letter", "\x1B[97u", {{0x61, 0x1E}}},
    {"kitty character outside ASCII", "\x1B[233u", {{0x82, 0x00}}},
    {"kitty alt with a character outside ASCII", "\x1B[233;3ug", {{0x67, 0x22}}},
    {"kitty F13 is no keystroke", "\x1B[57376ug", {{0x67, 0x22}}},
    {"kitty caps lock key is no keystroke", "\x1B[57358ug", {{0x67, 0x22}}},
    {"kitty press event", "\x1B[109;5:1u", {{0x0D, 0x32}}},
    {"kitty repeat event", "\x1B[109;5:2u", {{0x0D, 0x32}}},
    {"kitty release event", "\x1B[109;5:3ug", {{0x67, 0x22}}},
    {"kitty release of a cursor key", "\x1B[1;1:3Ag", {{0x67, 0x22}}},
    {"kitty release of F5", "\x1B[15;1:3~g", {{0x67, 0x22}}},
    {"kitty repeat of a cursor key", "\x1B[1;1:2B", {{0x00, 0x50}}},
    {"kitty alternate keys", "\x1B[109:77;6u", {{0x0D, 0x32}}},
    {"kitty base layout key", "\x1B[1089::99;5u", {}},
    {"kitty text field", "\x1B[97;2;65u", {{0x41, 0x1E}}},
    // The text that a key types, in whatever layout: it wins over the key.
    {"kitty text of a shifted digit", "\x1B[49;2;33u", {{0x21, 0x02}}},
    {"kitty text of a key that another layout shifts", "\x1B[55;2;47u", {{0x2F, 0x35}}},
    {"kitty text beyond ASCII", "\x1B[233;;233u", {{0x82, 0x00}}},
    {"kitty text beyond ASCII with shift", "\x1B[233;2;201u", {{0x90, 0x00}}},
    {"kitty text that code page 437 has not", "\x1B[1092;;1092ug", {{0x67, 0x22}}},
    {"kitty text with caps lock", "\x1B[97;65;65u", {{0x41, 0x1E}}},
    {"kitty text of a few code points, the first", "\x1B[97;;97:98u", {{0x61, 0x1E}}},
    {"kitty alt goes by the key, not its text", "\x1B[97;3;97u", {{0x00, 0x1E}}},
    {"kitty keypad digit with num lock and its text", "\x1B[57401;129;50u", {{'2', 0x50}}},
    {"kitty empty event", "\x1B[109;5:u", {{0x0D, 0x32}}},
    {"kitty no code", "\x1B[;5ug", {{0x67, 0x22}}},
    {"kitty F3", "\x1B[13~", {{0x00, 0x3D}}},

    // The keypad as its own keys (the kitty protocol): the digits with Num
    // Lock on, the cursor keys with it off, all with the keypad's scan codes.
    {"kitty keypad 0", "\x1B[57399u", {{'0', 0x52}}},
    {"kitty keypad 1", "\x1B[57400u", {{'1', 0x4F}}},
    {"kitty keypad 2", "\x1B[57401u", {{'2', 0x50}}},
    {"kitty keypad 3", "\x1B[57402u", {{'3', 0x51}}},
    {"kitty keypad 5", "\x1B[57404u", {{'5', 0x4C}}},
    {"kitty keypad 7", "\x1B[57406u", {{'7', 0x47}}},
    {"kitty keypad 8", "\x1B[57407u", {{'8', 0x48}}},
    {"kitty keypad 9", "\x1B[57408u", {{'9', 0x49}}},
    {"kitty keypad 2 with num lock", "\x1B[57401;129u", {{'2', 0x50}}},
    {"kitty keypad point", "\x1B[57409u", {{'.', 0x53}}},
    {"kitty keypad slash", "\x1B[57410u", {{'/', 0x35}}},
    {"kitty keypad star", "\x1B[57411u", {{'*', 0x37}}},
    {"kitty keypad minus", "\x1B[57412u", {{'-', 0x4A}}},
    {"kitty keypad plus", "\x1B[57413u", {{'+', 0x4E}}},
    {"kitty keypad enter", "\x1B[57414u", {{0x0D, 0x1C}}},
    {"kitty ctrl keypad enter", "\x1B[57414;5u", {{0x0A, 0x1C}}},
    {"kitty keypad equals is no key of the PC", "\x1B[57415ug", {{0x67, 0x22}}},
    {"kitty keypad left", "\x1B[57417u", {{0x00, 0x4B}}},
    {"kitty keypad right", "\x1B[57418u", {{0x00, 0x4D}}},
    {"kitty keypad up", "\x1B[57419u", {{0x00, 0x48}}},
    {"kitty keypad down", "\x1B[57420u", {{0x00, 0x50}}},
    {"kitty keypad page up", "\x1B[57421u", {{0x00, 0x49}}},
    {"kitty keypad page down", "\x1B[57422u", {{0x00, 0x51}}},
    {"kitty keypad home", "\x1B[57423u", {{0x00, 0x47}}},
    {"kitty keypad end", "\x1B[57424u", {{0x00, 0x4F}}},
    {"kitty keypad insert", "\x1B[57425u", {{0x00, 0x52}}},
    {"kitty keypad delete", "\x1B[57426u", {{0x00, 0x53}}},
    {"kitty keypad begin", "\x1B[57427~", {{0x00, 0x4C}}},
    {"kitty keypad begin as CSI E", "\x1B[E", {{0x00, 0x4C}}},
    {"kitty ctrl keypad 8 is ctrl up", "\x1B[57407;5u", {{0x00, 0x8D}}},
    {"kitty shift keypad 8 is up", "\x1B[57407;2u", {{0x00, 0x48}}},
    {"kitty ctrl keypad down", "\x1B[57420;5u", {{0x00, 0x91}}},
    {"kitty alt keypad 8 has no code", "\x1B[57407;3ug", {{0x67, 0x22}}},
    {"kitty ctrl keypad plus has no code", "\x1B[57413;5ug", {{0x67, 0x22}}},
    {"kitty shift keypad plus", "\x1B[57413;2u", {{'+', 0x4E}}},

    // xterm's modifyOtherKeys: "CSI 27 ; modifiers ; character ~", the
    // character shifted where Shift is held.
    {"xterm ctrl M", "\x1B[27;5;109~", {{0x0D, 0x32}}},
    {"xterm ctrl I", "\x1B[27;5;105~", {{0x09, 0x17}}},
    {"xterm ctrl bracket", "\x1B[27;5;91~", {{0x1B, 0x1A}}},
    {"xterm ctrl enter", "\x1B[27;5;13~", {{0x0A, 0x1C}}},
    {"xterm shift enter", "\x1B[27;2;13~", {{0x0D, 0x1C}}},
    {"xterm ctrl shift M", "\x1B[27;6;77~", {{0x0D, 0x32}}},
    {"xterm alt letter", "\x1B[27;3;109~", {{0x00, 0x32}}},
    {"xterm meta letter is alt", "\x1B[27;9;109~", {{0x00, 0x32}}},
    {"xterm ctrl letter", "\x1B[27;5;99~", {{0x03, 0x2E}}},
    {"xterm shift letter", "\x1B[27;2;65~", {{0x41, 0x1E}}},
    {"xterm shifted character", "\x1B[27;2;124~", {{0x7C, 0x2B}}},
    {"xterm shift tab", "\x1B[27;2;9~", {{0x00, 0x0F}}},
    {"xterm alt tab", "\x1B[27;3;9~", {{0x00, 0x0F}}},
    {"xterm without a character", "\x1B[27;5~g", {{0x67, 0x22}}},

    // UTF-8.
    {"e acute", "\xC3\xA9", {{0x82, 0x00}}},
    {"pound sign", "\xC2\xA3", {{0x9C, 0x00}}},
    {"box drawing", "\xE2\x95\x90", {{0xCD, 0x00}}},
    {"smiley", "\xE2\x98\xBA", {{0x01, 0x00}}},
    {"no-break space", "\xC2\xA0", {{0xFF, 0x00}}},
    {"outside the code page",
     "\xE2\x82\xAC"
     "a",
     {{0x61, 0x1E}}},
    {"four byte character",
     "\xF0\x9F\x98\x80"
     "b",
     {{0x62, 0x30}}},
    {"overlong encoding",
     "\xC1\xA1"
     "c",
     {{0x63, 0x2E}}},
    {"encoded surrogate",
     "\xED\xA0\x80"
     "d",
     {{0x64, 0x20}}},
    {"stray continuation",
     "\x80"
     "e",
     {{0x65, 0x12}}},
    {"cut character",
     "\xC3"
     "f",
     {{0x66, 0x21}}},
    {"alt with a non-ASCII character", "\x1B\xC3\xA9", {{0x1B, 0x01}, {0x82, 0x00}}},

    // Sequences that are no key are dropped whole, and nothing after them is lost.
    {"unknown CSI", "\x1B[99~g", {{0x67, 0x22}}},
    {"private CSI", "\x1B[?1;2cg", {{0x67, 0x22}}},
    {"mouse-style final", "\x1B[Mh", {{0x68, 0x23}}},
    {"unknown SS3", "\x1BOzh", {{0x68, 0x23}}},
    {"intermediate byte", "\x1B[1 Ah", {{0x68, 0x23}}},
    {"unknown linux key", "\x1B[[Zh", {{0x68, 0x23}}},
    {"sequence cut by esc", "\x1B[1\x1B[B", {{0x00, 0x50}}},
    {"sequence cut by a control", "\x1B[1\rx", {{0x0D, 0x1C}, {0x78, 0x2D}}},
    {"unfinished sequence", "\x1B[1;5", {}},

    // A terminal's answers to queries are no keys.
    {"keyboard flags", "\x1B[?1ug", {{0x67, 0x22}}},
    {"xterm's primary attributes",
     "\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c"
     "g",
     {{0x67, 0x22}}},
    {"secondary attributes", "\x1B[>41;379;0cg", {{0x67, 0x22}}},
    {"key modifier option", "\x1B[>4;2mg", {{0x67, 0x22}}},
    {"a mode's state", "\x1B[?1035;1$yg", {{0x67, 0x22}}},
    {"version", "\x1BP>|XTerm(379)\x1B\\g", {{0x67, 0x22}}},
    {"empty version", "\x1BP>|\x1B\\g", {{0x67, 0x22}}},
    {"unfinished version", "\x1BP>|XTerm(", {}},
    {"version cut by esc", "\x1BP>|XTe\x1B[A", {{0x00, 0x48}}},
    {"alt P alone", "\x1BP", {{0x00, 0x19}}},
    {"alt P then a letter", "\x1BPx", {{0x00, 0x19}, {0x78, 0x2D}}},
    {"alt P then greater", "\x1BP>", {{0x00, 0x19}, {0x3E, 0x34}}},
    {"alt P then 1 and plus", "\x1BP1+", {{0x00, 0x19}, {0x31, 0x02}, {0x2B, 0x0D}}},
    {"alt P then greater and a letter", "\x1BP>x", {{0x00, 0x19}, {0x3E, 0x34}, {0x78, 0x2D}}},
    {"a version longer than any",
     "\x1BP>|" + std::string(124, 'v') + "vw\x1B\\",
     {{0x76, 0x2F}, {0x77, 0x11}, {0x00, 0x2B}}},
};

// A bracketed paste: its marks give nothing, its keys are told apart.
TEST(KeyDecoder, TellsTheKeysOfABracketedPasteApart) {
    // One decoder for the whole test, because being inside a paste is kept from one feed to the
    // next.
    KeyDecoder decoder;
    EXPECT_EQ(hex(decoder.feed("a", 0)), "61/1E ");
    EXPECT_FALSE(decoder.take_pasted());
    // The start mark and the first pasted key share one read; the mark itself gives no keystroke.
    EXPECT_EQ(hex(decoder.feed("\x1B[200~y", 10)), "79/15 ");
    // Asking clears the answer, so a second call is false though the paste goes on. The next read
    // inside the paste sets it again.
    EXPECT_TRUE(decoder.take_pasted());
    EXPECT_FALSE(decoder.take_pasted()) << "told once";
    // A cursor key cut in two inside the paste still decodes, and counts as pasted like the y
    // behind it.
    EXPECT_EQ(hex(decoder.feed("\x1B[", 20)), "");
    EXPECT_EQ(hex(decoder.feed("Ay", 20)), "00/48 79/15 ");
    EXPECT_TRUE(decoder.take_pasted()) << "still inside";
    EXPECT_EQ(hex(decoder.feed("\x1B[201~", 30)), "");
    // The read that brings the end mark still counts as pasted although it gave no key; the n
    // after it does not.
    EXPECT_TRUE(decoder.take_pasted()) << "the end mark";
    EXPECT_EQ(hex(decoder.feed("n", 40)), "6E/31 ");
    EXPECT_FALSE(decoder.take_pasted());
    // A paste whose end mark was lost ends once the terminal was quiet.
    decoder.feed("\x1B[200~y", 50);
    EXPECT_TRUE(decoder.take_pasted());
    // Only ten milliseconds after the last byte: still the same paste.
    decoder.feed("y", 60);
    EXPECT_TRUE(decoder.take_pasted());
    // Counted from the last byte at 60. After so long a silence the paste is taken to be over
    // before n is decoded; otherwise a lost end mark would make later typing count as pasted.
    decoder.feed("n", 60 + KeyDecoder::kLostPasteEndMs);
    EXPECT_FALSE(decoder.take_pasted());
    // Alt with the marks is no mark.
    EXPECT_EQ(hex(decoder.feed("\x1B\x1B[200~y", 2000)), "79/15 ");
    // With an Esc ahead the mark opens no paste: it is dropped and y is a typed key.
    EXPECT_FALSE(decoder.take_pasted());
}

// Modifiers in a sequence are one more than the sum of their bits: Shift 1, Alt 2, Ctrl 4, Num
// Lock 128. So 109;6 is m with Shift and Ctrl, and Ctrl wins with 0D/32; 109;133 is 1 + 4 + 128,
// Ctrl with Num Lock on, and gives the same. Alt wins over both: 109;7 gives 00/32.
TEST(KeyDecoder, DecodesEachKeyOfTheTable) {
    // decode makes a new decoder for each case, so nothing held or pasted carries over.
    for (const Case& c : kCases) {
        EXPECT_EQ(hex(decode(c.bytes)), hex(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsDecodesWhole) {
    // The forms that can be cut: CSI, SS3, UTF-8, the Linux console's double bracket, Alt before a
    // sequence, and the two forms that give a key by its number.
    const std::string sequences[] = {"\x1B[1;5D",    "\x1BOx",         "\x1B[24~",
                                     "\xE2\x95\x90", "\x1B[[B",        "\x1B\x1B[1;5D",
                                     "\x1B[109;5u",  "\x1B[27;5;109~", "\x1B[57401;129u"};
    for (const std::string& bytes : sequences) {
        Keys whole = decode(bytes);
        // From 1 to size - 1, so neither part is empty; Esc [1;5D is tried at five places.
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyDecoder decoder;
            Keys keys = decoder.feed(bytes.substr(0, cut), 0);
            // No first part may give a key yet, not even a lone Esc or Esc [, which would be keys
            // of their own after the timeout.
            EXPECT_TRUE(keys.empty());
            // Ten milliseconds is less than the timeout, so asking too early must not throw away
            // the held part.
            EXPECT_TRUE(decoder.expire(10).empty()) << "given up before its time";
            Keys rest = decoder.feed(bytes.substr(cut), 20);
            EXPECT_EQ(hex(rest), hex(whole)) << "cut at " << cut;
        }
    }
}

using Report = TerminalReport;
using Kind = TerminalReport::Kind;

// The answers to the host's queries, among keys typed meanwhile.
TEST(KeyDecoder, TakesATerminalsAnswersApartFromTheKeys) {
    // Seven answers between a and b. Capability answers carry name and value in hex and are
    // reported as text: 524742 becomes RGB.
    const std::string bytes =
        "a\x1B[?1u\x1BP>|XTerm(379)\x1B\\\x1BP1+r636f6c6f7273=323536\x1B\\"
        "\x1BP0+r524742\x1B\\\x1B[>41;379;0c\x1B[>4;0m\x1B[?64;1;2cb";
    // In order of arrival. The numbers are the sequence's parameters, or for a capability the
    // digit before the +r: here 1 came with a value, 0 with a name only. The private mark, ? or >,
    // shows in the kind and not in the numbers.
    const std::vector<Report> expected = {
        {Kind::KeyboardFlags, {1}, ""},
        {Kind::Version, {}, "XTerm(379)"},
        {Kind::Capability, {1}, "colors=256"},
        {Kind::Capability, {0}, "RGB"},
        {Kind::SecondaryAttributes, {41, 379, 0}, ""},
        {Kind::KeyModifierOption, {4, 0}, ""},
        {Kind::PrimaryAttributes, {64, 1, 2}, ""},
    };
    KeyDecoder whole;
    // The b stands right behind the last answer's final c and must still come out as a key.
    EXPECT_EQ(hex(whole.feed(bytes, 0)), "61/1E 62/30 ");
    EXPECT_EQ(whole.take_reports(), expected);
    EXPECT_TRUE(whole.take_reports().empty()) << "handed over once";

    // The same bytes one at a time, each feed at time 0 and no expire between, so an answer cut at
    // each of its bytes must be put together again.
    KeyDecoder bytewise;
    Keys keys;
    for (char c : bytes) {
        Keys some = bytewise.feed(std::string(1, c), 0);
        keys.insert(keys.end(), some.begin(), some.end());
    }
    EXPECT_EQ(hex(keys), "61/1E 62/30 ");
    EXPECT_EQ(bytewise.take_reports(), expected);
}

TEST(KeyDecoder, AnAnswerAfterAnAltEscIsNoAnswer) {
    KeyDecoder decoder;
    // The Esc in front makes it an Alt sequence, which no answer is. It is dropped whole: neither
    // a key nor a report.
    EXPECT_TRUE(decoder.feed("\x1B\x1B[?1u", 0).empty());
    EXPECT_TRUE(decoder.take_reports().empty());
}

// The test framework builds a new object for each test, so each starts with a decoder that holds
// nothing.
class KeyDecoderTiming : public ::testing::Test {
  protected:
    KeyDecoder decoder;
};

// Esc alone cannot be told from the start of a sequence, so feed holds it and sets a deadline. The
// limit is inclusive: one millisecond before gives nothing, exactly at the deadline gives 1B/01,
// and then nothing is held, so there is no deadline.
TEST_F(KeyDecoderTiming, LoneEscWaitsForItsTimeoutOnly) {
    EXPECT_TRUE(decoder.feed("\x1B", 100).empty());
    EXPECT_EQ(decoder.deadline_ms(), 100 + KeyDecoder::kEscapeTimeoutMs);
    EXPECT_TRUE(decoder.expire(100 + KeyDecoder::kEscapeTimeoutMs - 1).empty());
    EXPECT_EQ(hex(decoder.expire(100 + KeyDecoder::kEscapeTimeoutMs)), "1B/01 ");
    EXPECT_FALSE(decoder.deadline_ms().has_value());
}

// Both letters are complete keys and come straight from feed, so a caller has nothing to wake up
// for and a late expire has nothing to give.
TEST_F(KeyDecoderTiming, NothingHeldMeansNoDeadline) {
    EXPECT_EQ(hex(decoder.feed("ab", 0)), "61/1E 62/30 ");
    EXPECT_FALSE(decoder.deadline_ms().has_value());
    EXPECT_TRUE(decoder.expire(1000).empty());
}

// Two Esc may be the start of Alt with a cursor key, as in Esc Esc [A, so both are held. One
// expire then gives both, not one per timeout.
TEST_F(KeyDecoderTiming, EscEscWaitsForASequenceThenGivesBoth) {
    EXPECT_TRUE(decoder.feed("\x1B\x1B", 0).empty());
    EXPECT_TRUE(decoder.expire(KeyDecoder::kEscapeTimeoutMs - 1).empty());
    EXPECT_EQ(hex(decoder.expire(KeyDecoder::kEscapeTimeoutMs)), "1B/01 1B/01 ");
}

TEST_F(KeyDecoderTiming, EscThenALetterAfterTheTimeoutAreTwoKeys) {
    decoder.feed("\x1B", 0);
    // Once expire has given the Esc away, it can no longer turn the next letter into Alt: a is
    // 61/1E, where Esc and a in one burst give 00/1E.
    EXPECT_EQ(hex(decoder.expire(50)), "1B/01 ");
    EXPECT_EQ(hex(decoder.feed("a", 60)), "61/1E ");
}

TEST_F(KeyDecoderTiming, BytesReadLateStillJoinTheirEsc) {
    // The program was busy: the rest of the sequence is read long after the
    // Esc, but the terminal never went quiet in between.
    decoder.feed("\x1B", 0);
    // Feed does not give up the held Esc for its age; that is left to expire. So a caller that was
    // busy must feed what has arrived before it calls expire, or this would come out as Esc and
    // two plain characters.
    EXPECT_EQ(hex(decoder.feed("[A", 500)), "00/48 ");
}

TEST_F(KeyDecoderTiming, TheDeadlineCountsFromTheLastByte) {
    decoder.feed("\x1B[", 0);
    decoder.feed("1", 30);
    EXPECT_EQ(decoder.deadline_ms(), 30 + KeyDecoder::kEscapeTimeoutMs);
    // Time 50 would be too late if counted from the Esc at 0, as the test of Esc and a letter
    // shows by expiring there; counted from the 1 at 30 it is still early.
    EXPECT_TRUE(decoder.expire(50).empty());
    EXPECT_TRUE(decoder.expire(30 + KeyDecoder::kEscapeTimeoutMs).empty());  // dropped
    EXPECT_FALSE(decoder.deadline_ms().has_value());
    // The dropped Esc [1 is forgotten. Had it been kept, this ~ would have completed Home.
    EXPECT_EQ(hex(decoder.feed("~", 100)), "7E/29 ");
}

TEST_F(KeyDecoderTiming, AnUnfinishedVersionIsDroppedAfterTheDelay) {
    EXPECT_TRUE(decoder.feed("\x1BP>|XTerm(3", 0).empty());
    // Half a version answer gives no keys when it is given up, unlike a lone Esc P, which is then
    // Alt P.
    EXPECT_TRUE(decoder.expire(KeyDecoder::kEscapeTimeoutMs).empty());
    EXPECT_FALSE(decoder.deadline_ms().has_value());
    // What arrives after that is no longer part of the answer and comes out as plain keys, and no
    // report is made from either half.
    EXPECT_EQ(hex(decoder.feed("79)", 100)), "37/08 39/0A 29/0B ");
    EXPECT_TRUE(decoder.take_reports().empty());
}

// A terminal that answers a byte at a time, slowly: while answers are
// awaited, nothing of them is given as keys, however long each byte takes.
TEST_F(KeyDecoderTiming, WhileAnswersAreAwaitedTheyWaitForTheirBytes) {
    const std::string answers[] = {"\x1BP>|tmux 3.3a\x1B\\", "\x1B[>84;0;0c", "\x1B[?1;2c",
                                   "\x1B[?0u"};
    // Must be set before the bytes come: it takes away the deadline from what may begin an answer.
    decoder.set_answers(KeyDecoder::Answers::Awaited);
    int64_t now = 0;
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer.substr(1));
        for (char c : answer) {
            EXPECT_EQ(hex(decoder.feed(std::string(1, c), now)), "");
            // Each byte is followed by 150 ms of silence, well past the timeout, which the tests
            // above show to be at most 50.
            now += 150;
            EXPECT_FALSE(decoder.deadline_ms().has_value());
            EXPECT_EQ(hex(decoder.expire(now)), "");
        }
        // Each answer is complete with its last byte and gives one report, which is taken here so
        // that the next round counts its own.
        EXPECT_EQ(decoder.take_reports().size(), 1u);
    }
}

TEST_F(KeyDecoderTiming, WhileAnswersAreAwaitedKeysThatBeginNoneExpireAsEver) {
    decoder.set_answers(KeyDecoder::Answers::Awaited);
    decoder.feed("\x1BO", 0);
    // Esc O can begin a keypad or function key but none of the answers, so it expires as Alt O
    // even while answers are awaited.
    EXPECT_EQ(hex(decoder.expire(KeyDecoder::kEscapeTimeoutMs)), "00/18 ");
    decoder.feed("\x1B[1", 100);
    // The answers tested have ? or > after the bracket. A digit there means a key, so the usual
    // deadline holds, and the ~ at 110 comes in time to complete Home.
    EXPECT_EQ(decoder.deadline_ms(), 100 + KeyDecoder::kEscapeTimeoutMs);
    EXPECT_EQ(hex(decoder.feed("~", 110)), "00/47 ");
    // A lone Esc may begin an answer: it waits until they are over.
    decoder.feed("\x1B", 200);
    EXPECT_EQ(hex(decoder.expire(900)), "");
    // Ending the wait makes the normal timeout count again, from the Esc's own time: the same
    // expire at 900 now gives it.
    decoder.set_answers(KeyDecoder::Answers::Over);
    EXPECT_EQ(hex(decoder.expire(900)), "1B/01 ");
}

TEST_F(KeyDecoderTiming, ARunawaySequenceIsDroppedWithoutWaiting) {
    // Seventy digits are more than the decoder will hold for one sequence. It drops them at once,
    // with no key for the digits and no deadline, so a stream without a final byte cannot keep it
    // waiting.
    EXPECT_TRUE(decoder.feed("\x1B[" + std::string(70, '1'), 0).empty());
    EXPECT_FALSE(decoder.deadline_ms().has_value());
    // The i is a key of its own and not the end of the dropped sequence.
    EXPECT_EQ(hex(decoder.feed("i", 1)), "69/17 ");
}

}  // namespace
}  // namespace platform::terminal
