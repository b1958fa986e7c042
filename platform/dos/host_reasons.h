// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "platform/dos/dos_error.h"
#include "platform/linux_dir/host_failure.h"

namespace platform {

// The extended error's reason for a kind of failure of the host directory.
FailureReason dos_reason(HostFailure failure);
// None where the host told no kind.
FailureReason dos_reason(std::optional<HostFailure> failure);

}  // namespace platform
