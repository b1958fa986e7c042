// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/pc.h"

namespace viewer {

enum class ViewEnd { Next, Quit };

// Shows a laid-out document under its status bar and scrolls it by rows
// and pages until Enter (next) or Esc (quit).
ViewEnd show_view(Pc& pc, std::span<const uint8_t> page, uint16_t scroll_limit,
                  std::string_view name);

}  // namespace viewer
