// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "platform/linux_dir/read_back.h"
#include "platform/linux_dir/storage.h"

// What the user reads about the refusals and failures that the platform
// gives as kinds: the one home of those sentences.
namespace purge {

// One line under a notice: what the DOS error code cannot say ("" where the
// notice itself says all).
std::string_view reason_text(platform::FailureReason reason);
// The same after an overwrite whose delete failed: a name that no longer
// leads to the file just overwritten was moved by someone meanwhile.
std::string_view delete_reason_text(platform::FailureReason reason);
// A few words for the run's record, of a refusal and of a failed delete.
std::string_view reason_words(platform::FailureReason reason);
std::string_view delete_reason_words(platform::FailureReason reason);
// Why the file system rules out a purge: one line that starts with its name,
// at most 80 characters.
std::string refusal_line(const platform::StorageRefusal& refusal);

// Why an overwrite was not read back from the disk, in a few words.
std::string_view unproven_words(platform::Unproven why);

// Why a file that the disk does not hold overwritten stays.
inline constexpr std::string_view kDiskDiffers =
    "The disk does not hold the overwrite where the file was.";

// Why an overwrite gave up: the file outgrew it.
inline constexpr std::string_view kStillGrowing = "It is in use, still growing.";

}  // namespace purge
