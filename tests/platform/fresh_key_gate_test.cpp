// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/fresh_key_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace platform::terminal {
namespace {

// Plays timed input into a FreshKeyGate and checks which key gets through. The gate closes at time
// 0; take hands it what each read completed, and release gives a key back only once kQuietMs have
// passed without another key both before it and after it, the closing counting as a key. Time is a
// plain millisecond count, moved on by the test's loop. A released key opens the gate, which then
// holds nothing more.
constexpr int64_t kQuiet = FreshKeyGate::kQuietMs;

// Input read at a time after the gate closed at 0: the keys it completed.
struct Input {
    int64_t at_ms;
    // Empty when a read completed no key. Such a read does not spoil the key after it: nothing at
    // 300 and a key at 310 still releases at 310 + kQuiet.
    std::vector<uint8_t> characters;
    Origin origin = Origin::Typed;
};

struct Case {
    const char* name;
    std::vector<Input> inputs;
    // The key let through and when; none if nothing is.
    std::optional<uint8_t> key;
    int64_t released_at_ms = 0;
};

std::vector<Input> repeated(uint8_t character, int64_t from_ms, int64_t to_ms, int64_t every_ms) {
    std::vector<Input> inputs;
    for (int64_t at = from_ms; at <= to_ms; at += every_ms) inputs.push_back({at, {character}});
    return inputs;
}

// The second list must hold the later times, as the loop that plays the inputs goes through them
// in order.
std::vector<Input> joined(std::vector<Input> first, const std::vector<Input>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const Case kCases[] = {
    {"a key typed alone once the question shows", {{300, {'y'}}}, 'y', 300 + kQuiet},
    {"a key hard on the question's showing", {{kQuiet - 1, {'y'}}}, std::nullopt},
    {"type-ahead that goes on past the showing, then a key after a pause",
     {{50, {'*'}}, {150, {'\r'}}, {150 + 2 * kQuiet, {'y'}}},
     'y',
     150 + 3 * kQuiet},
    {"type-ahead whose last key follows the one before within the quiet",
     {{150, {'*'}}, {150 + kQuiet - 1, {'y'}}},
     std::nullopt},
    {"two keys typed close together", {{300, {'y'}}, {350, {'n'}}}, std::nullopt},
    {"two keys in one read", {{300, {'y', 'y'}}}, std::nullopt},
    {"the chunks of a paste, one after a long gap",
     {{20, {'y', 'y'}}, {120, {'y', 'y'}}, {120 + kQuiet + 50, {'y', 'y', 'y'}}},
     std::nullopt},
    {"a key pasted alone", {{300, {'y'}, Origin::Pasted}}, std::nullopt},
    {"a key after a burst that was dropped",
     {{300, {'y'}}, {350, {'y'}}, {800, {'n'}}},
     'n',
     800 + kQuiet},
    {"a paste's marks alone, then a key",
     {{300, {}, Origin::Pasted}, {600, {'y'}}},
     'y',
     600 + kQuiet},
    {"the start of a sequence, then its key in the next read",
     {{300, {}}, {310, {0x00}}},
     0x00,
     310 + kQuiet},
    {"a held key, then a key typed alone", joined(repeated('y', 300, 900, 33), {{1400, {'n'}}}),
     'n', 1400 + kQuiet},
};

// One scan code for all: the tests compare characters alone.
std::vector<Keystroke> keys_of(const std::vector<uint8_t>& characters) {
    std::vector<Keystroke> keys;
    for (uint8_t c : characters) keys.push_back({c, 0x15});
    return keys;
}

TEST(FreshKeyGate, LetsThroughOnlyAKeyTypedAloneAfterTheQuiet) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FreshKeyGate gate;
        gate.close(0);
        std::size_t next = 0;
        std::optional<Keystroke> released;
        int64_t released_at = -1;
        // Each millisecond first takes its input, then asks for a key. The 3000 bound ends the
        // cases that release nothing. Inputs must be in rising order, since one whose time has
        // passed would hold up all behind it.
        for (int64_t now = 0; now < 3000 && !released; ++now) {
            for (; next < c.inputs.size() && c.inputs[next].at_ms == now; ++next) {
                gate.take(keys_of(c.inputs[next].characters), c.inputs[next].origin, now);
            }
            released = gate.release(now);
            if (released) released_at = now;
        }
        ASSERT_EQ(released.has_value(), c.key.has_value());
        EXPECT_EQ(gate.closed(), !c.key.has_value());
        if (!c.key) continue;
        EXPECT_EQ(released->character, *c.key);
        EXPECT_EQ(released_at, c.released_at_ms);
    }
}

// The gate names a time to wake up only when release could then give a key. The key at 50 comes
// too soon after the closing and is dropped; the one at 400 waits until 400 + kQuiet.
TEST(FreshKeyGate, ADeadlineOnlyWhileAKeyWaitsForItsQuiet) {
    FreshKeyGate gate;
    EXPECT_FALSE(gate.deadline_ms());
    gate.close(0);
    EXPECT_FALSE(gate.deadline_ms()) << "nothing to let through";
    gate.take(keys_of({'y'}), Origin::Typed, 50);
    EXPECT_FALSE(gate.deadline_ms()) << "type-ahead";
    gate.take(keys_of({'y'}), Origin::Typed, 400);
    EXPECT_EQ(gate.deadline_ms(), 400 + kQuiet);
    EXPECT_TRUE(gate.release(400 + kQuiet));
    EXPECT_FALSE(gate.deadline_ms());
    // Open: what comes is not the gate's.
    gate.take(keys_of({'y', 'y'}), Origin::Typed, 700);
    EXPECT_FALSE(gate.release(2000));
}

}  // namespace
}  // namespace platform::terminal
