// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

namespace platform {

// A descriptor closed when it goes out of scope.
class HeldFd {
  public:
    explicit HeldFd(int fd) : m_fd(fd) {}
    ~HeldFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor on: it is no longer closed here.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

}  // namespace platform
