// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test_support {

// One line per entry below dir, recursively, keyed by the path relative to
// dir: type, mode, inode, size, modification time, and a hash of the
// contents (regular files) or the target (symbolic links). Links are never
// followed and only regular files are read, so FIFOs and devices are safe.
// Comparing two of them shows any entry that was added, removed, replaced
// or touched.
using TreeChecksum = std::map<std::string, std::string>;
TreeChecksum tree_checksum(const std::filesystem::path& dir);

}  // namespace test_support
