// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/write_lease.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <mutex>

namespace platform {
namespace {

// The break's signal (SIGIO) would end the program by default; the lease's
// state is asked instead. A handler that someone else set stays.
void ignore_lease_breaks() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGIO, &ignore, nullptr);
    });
}

}  // namespace

WriteLease take_write_lease(int fd) {
    ignore_lease_breaks();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return WriteLease::Held;
    return errno == EAGAIN ? WriteLease::OpenElsewhere : WriteLease::Unavailable;
}

bool lease_broken(int fd) {
    return ::fcntl(fd, F_GETLEASE) != F_WRLCK;
}

bool locked_elsewhere(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return true;
    // A flock lock shows only to another flock, which is let go at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

bool leases_enabled() {
    std::ifstream setting("/proc/sys/fs/leases-enable");
    int enabled = 1;
    return !(setting >> enabled) || enabled != 0;
}

}  // namespace platform
