// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it (links not followed, read-only parts included) when the
// object goes. Names are relative to it; every failure throws.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Creates or truncates a regular file (mode 0644 before the umask).
    void write_file(std::string_view name, std::string_view bytes) const;
    std::string read_file(std::string_view name) const;
    void make_dir(std::string_view name) const;
    void make_symlink(std::string_view name, const std::string& target) const;
    void make_fifo(std::string_view name) const;
    // A Unix domain socket bound at the name; the socket itself is closed
    // again, its file stays.
    void make_socket(std::string_view name) const;
    void chmod(std::string_view name, mode_t mode) const;

  private:
    std::filesystem::path m_path;
};

}  // namespace test_support
