// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/bindfs_mount.h"

#include <unistd.h>

#include <cstdlib>

namespace test_support {
namespace {

// Mounts and unmounts by running bindfs and the unmount tools through the shell, and remembers
// whether the mount succeeded so that the destructor acts only on a mount that was made.
std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

bool succeeds(const std::string& command) {
    // A program that is not installed counts as a failure as well, since the shell then returns a
    // non-zero status.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

BindfsMount::BindfsMount(const std::filesystem::path& source,
                         const std::filesystem::path& mount_point, const std::string& options)
    : m_mount_point(mount_point) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return;
    const std::string with = options.empty() ? "" : " -o '" + options + "'";
    m_mounted = succeeds("bindfs" + with + " " + quoted(source) + " " + quoted(mount_point));
}

BindfsMount::~BindfsMount() {
    if (!m_mounted) return;
    // Lazily, should a process still be inside: the mount goes once it leaves.
    if (!succeeds("fusermount3 -u " + quoted(m_mount_point))) {
        succeeds("umount -l " + quoted(m_mount_point));
    }
}

}  // namespace test_support
