// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A property that fails stops the fuzzer with the input that broke it, in
// every build type (assert would vanish with NDEBUG).
inline void require(bool condition) {
    if (!condition) __builtin_trap();
}
