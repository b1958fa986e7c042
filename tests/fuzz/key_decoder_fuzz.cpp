// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of the key decoder for any bytes a terminal may send, in any
// split, at any times: the input's front is the bytes, its end the plan of
// chunk lengths, delays and quiet moments (FuzzedDataProvider).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/scan_codes.h"
#include "platform/terminal/key_decoder.h"
#include "tests/fuzz/require.h"

namespace {

using platform::Keystroke;
using platform::terminal::KeyDecoder;
using Keys = std::vector<Keystroke>;

// The longest unfinished answer to a query that the decoder waits for (127
// bytes; a CSI sequence is held up to 63).
constexpr std::size_t kMostHeldBytes = 128;

// Every keystroke that INT 16h function 00h gives on a US keyboard with
// the keys a terminal can send, by character and scan code.
class BiosKeys {
  public:
    BiosKeys() {
        for (int c = 0x01; c < 0x80; ++c) {
            const auto character = static_cast<uint8_t>(c);
            if (platform::scan::for_ascii(character) != 0) add(platform::scan::ascii(character));
        }
        // Ctrl with \ ] 6 - and 2, and Ctrl with the letters and [ whose
        // characters other keys type too (Backspace, Tab, Ctrl+Enter, Enter, Esc).
        for (Keystroke k : {Keystroke{0x1C, 0x2B}, Keystroke{0x1D, 0x1B}, Keystroke{0x1E, 0x07},
                            Keystroke{0x1F, 0x0C}, Keystroke{0x00, 0x03}, Keystroke{0x08, 0x23},
                            Keystroke{0x09, 0x17}, Keystroke{0x0A, 0x24}, Keystroke{0x0D, 0x32},
                            Keystroke{0x1B, 0x1A}}) {
            add(k);
        }
        // The numeric keypad with Num Lock on.
        constexpr std::string_view kKeypad = "0123456789.*+-/";
        constexpr std::array<uint8_t, 15> kKeypadScans{0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                       0x4C, 0x4D, 0x47, 0x48, 0x49,
                                                       0x53, 0x37, 0x4E, 0x4A, 0x35};
        for (std::size_t i = 0; i < kKeypad.size(); ++i) {
            add({static_cast<uint8_t>(kKeypad[i]), kKeypadScans[i]});
        }
        // Any character but 00h, typed as Alt and its code on the keypad.
        for (int c = 0x01; c <= 0xFF; ++c) add({static_cast<uint8_t>(c), 0x00});
        // Extended keys: Alt with the main keyboard's keys, Shift+Tab, F1-F12
        // with their modifiers, and the cursor block alone, with Ctrl and with Alt.
        const std::array<std::array<uint8_t, 2>, 19> kExtendedRanges{{
            {0x01, 0x01}, {0x0E, 0x1C}, {0x1E, 0x29}, {0x2B, 0x35}, {0x3B, 0x44},
            {0x47, 0x49}, {0x4B, 0x4D}, {0x4F, 0x53}, {0x54, 0x71}, {0x73, 0x77},
            {0x78, 0x83}, {0x84, 0x8C}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x91, 0x93},
            {0x97, 0x99}, {0x9B, 0x9B}, {0x9D, 0x9D}, {0x9F, 0xA3},
        }};
        for (const auto& [first, last] : kExtendedRanges) {
            for (int scan = first; scan <= last; ++scan) add({0x00, static_cast<uint8_t>(scan)});
        }
    }

    bool known(Keystroke k) const { return m_known[k.character << 8 | k.scan]; }

  private:
    void add(Keystroke k) { m_known[k.character << 8 | k.scan] = true; }

    std::array<bool, 0x10000> m_known{};
};

void require_known(const Keys& keys) {
    static const BiosKeys bios;
    for (Keystroke k : keys) {
        if (!bios.known(k))
            std::fprintf(stderr, "unknown keystroke %02X/%02X\n", k.character, k.scan);
        require(bios.known(k));
    }
}

void append(Keys& to, const Keys& keys) {
    to.insert(to.end(), keys.begin(), keys.end());
}

// What the decoder holds agrees with its deadline and stays bounded.
void require_sound(const KeyDecoder& decoder) {
    require(decoder.held_bytes() <= kMostHeldBytes);
    require(decoder.deadline_ms().has_value() == (decoder.held_bytes() != 0));
}

// Everything after the quiet moment that gives the held bytes up.
Keys expire_all(KeyDecoder& decoder) {
    const std::optional<int64_t> deadline = decoder.deadline_ms();
    if (!deadline) return {};
    Keys keys = decoder.expire(*deadline);
    require(decoder.held_bytes() == 0 && !decoder.deadline_ms());
    return keys;
}

struct Chunk {
    std::string bytes;
    int64_t delay_ms;
    bool quiet_before;
};

// Keys of the bytes fed in the given chunks at one instant, then a quiet moment.
Keys decode_at_once(const std::vector<std::string>& chunks) {
    KeyDecoder decoder;
    Keys keys;
    for (const std::string& chunk : chunks) append(keys, decoder.feed(chunk, 0));
    append(keys, expire_all(decoder));
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Chunk> chunks;
    std::string all;
    while (input.remaining_bytes() > 0) {
        Chunk chunk;
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 48);
        chunk.delay_ms = input.ConsumeIntegralInRange<int64_t>(0, 3 * KeyDecoder::kEscapeTimeoutMs);
        chunk.quiet_before = input.ConsumeBool();
        chunk.bytes = input.ConsumeBytesAsString(length);
        all += chunk.bytes;
        chunks.push_back(std::move(chunk));
    }

    // As the terminal host drives it: chunks as they are read, and an expire
    // whenever the terminal was quiet before the next one.
    KeyDecoder decoder;
    int64_t now_ms = 1000;
    for (const Chunk& chunk : chunks) {
        now_ms += chunk.delay_ms;
        if (chunk.quiet_before) {
            const std::optional<int64_t> deadline = decoder.deadline_ms();
            const std::size_t held = decoder.held_bytes();
            const Keys keys = decoder.expire(now_ms);
            require_known(keys);
            if (deadline && now_ms >= *deadline) {
                require(decoder.held_bytes() == 0);
            } else {
                require(keys.empty() && decoder.held_bytes() == held);
            }
        }
        require_known(decoder.feed(chunk.bytes, now_ms));
        require_sound(decoder);
    }
    require_known(expire_all(decoder));

    // While answers are awaited, the start of one waits without a deadline;
    // once they are over, all is given up as ever.
    KeyDecoder awaiting;
    awaiting.set_answers(KeyDecoder::Answers::Awaited);
    now_ms = 1000;
    for (const Chunk& chunk : chunks) {
        now_ms += chunk.delay_ms;
        if (chunk.quiet_before) require_known(awaiting.expire(now_ms));
        require_known(awaiting.feed(chunk.bytes, now_ms));
        require(awaiting.held_bytes() <= kMostHeldBytes);
        require(awaiting.deadline_ms().has_value() ==
                (awaiting.held_bytes() != 0 && !awaiting.holding_answer()));
    }
    awaiting.set_answers(KeyDecoder::Answers::Over);
    require_known(expire_all(awaiting));

    // Without a pause, how the bytes were split does not matter.
    std::vector<std::string> split;
    std::vector<std::string> bytewise;
    for (const Chunk& chunk : chunks) split.push_back(chunk.bytes);
    for (char c : all) bytewise.emplace_back(1, c);
    const Keys whole = decode_at_once({all});
    require(decode_at_once(split) == whole);
    require(decode_at_once(bytewise) == whole);
    return 0;
}
