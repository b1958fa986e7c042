// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether another program has the file open: a write lease is given only
// while no other open file leads to the file, and the kernel breaks it when
// another program opens the file. A break is only polled: its signal is
// ignored, and the opener waits until the lease goes or the kernel's
// lease-break-time has passed.
namespace platform {

enum class WriteLease {
    Held,
    OpenElsewhere,  // another open file leads to the file
    Unavailable,    // not the owner without CAP_LEASE, leases off, or not on this file system
};

// Takes a write lease on a file open for writing, kept until the
// descriptor is closed.
WriteLease take_write_lease(int fd);
// Whether another program has begun to open the file since the lease was taken.
bool lease_broken(int fd);
// Whether another program holds a POSIX, OFD or flock lock on the file: the
// check where no lease can tell that it is open elsewhere.
bool locked_elsewhere(int fd);
// Whether the kernel gives leases at all (/proc/sys/fs/leases-enable).
bool leases_enabled();

}  // namespace platform
