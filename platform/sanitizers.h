// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// KLENTO_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whichever
// compiler made it: GCC says so in one macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KLENTO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLENTO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KLENTO_ADDRESS_SANITIZER
#define KLENTO_ADDRESS_SANITIZER 0
#endif
