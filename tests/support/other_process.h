// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

// Other users and other programs beside the one under test.
namespace test_support {

// The effective user and group of the process for the object's lifetime,
// so that the program sees what that user sees: root's capabilities leave
// the effective set with the effective user 0 and come back with it. Only
// root can do it: acting() tells.
class ActingUser {
  public:
    ActingUser(uid_t user, gid_t group);
    ~ActingUser();
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

    bool acting() const { return m_acting; }

  private:
    void restore();

    std::vector<gid_t> m_groups;  // the supplementary groups, dropped meanwhile
    bool m_acting = false;
};

// The lock that a process holds on a file it has open.
enum class HeldLock { None, Posix, Flock };

// Another process that holds the file open for writing until the object
// goes, with the lock on all of it.
class WriterElsewhere {
  public:
    explicit WriterElsewhere(const std::filesystem::path& path, HeldLock lock = HeldLock::None);
    ~WriterElsewhere();
    WriterElsewhere(const WriterElsewhere&) = delete;
    WriterElsewhere& operator=(const WriterElsewhere&) = delete;

    bool holding() const { return m_holding; }

  private:
    pid_t m_pid = -1;
    int m_release = -1;  // closed to let the process go
    bool m_holding = false;
};

// Another process that opens the file for reading now. Where this process
// holds a write lease on it, that open waits until the lease goes (or the
// kernel's lease-break-time has passed); the object is made once the open
// has begun to break the lease, and waits for the process when it goes.
class OpenerElsewhere {
  public:
    explicit OpenerElsewhere(const std::filesystem::path& path);
    ~OpenerElsewhere();
    OpenerElsewhere(const OpenerElsewhere&) = delete;
    OpenerElsewhere& operator=(const OpenerElsewhere&) = delete;

    // Whether a lease of this process was seen breaking.
    bool broke_lease() const { return m_broke_lease; }

  private:
    pid_t m_pid = -1;
    bool m_broke_lease = false;
};

}  // namespace test_support
