// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A directory served at another through bindfs, a FUSE file system, for the
// object's lifetime; unmounted whatever happens. Mounts nothing where the
// machine has no /dev/fuse or no bindfs: mounted() tells.
class BindfsMount {
  public:
    // Extra mount options, as "subtype=NAME", go to -o.
    BindfsMount(const std::filesystem::path& source, const std::filesystem::path& mount_point,
                const std::string& options = "");
    ~BindfsMount();
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    bool mounted() const { return m_mounted; }

  private:
    std::filesystem::path m_mount_point;
    bool m_mounted = false;
};

}  // namespace test_support
