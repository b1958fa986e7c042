// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Commits (fdatasync) on threads of their own, so that the commits of
// several files wait on the disk together while the program goes on. A
// thread is made when a commit finds none free, up to the most given, and
// kept for the next; they never run a signal handler. Only the descriptor
// and the result cross to them.
class CommitWorkers {
  public:
    explicit CommitWorkers(std::size_t most);
    // Waits for no commit under way: each thread ends after its own.
    ~CommitWorkers();
    CommitWorkers(const CommitWorkers&) = delete;
    CommitWorkers& operator=(const CommitWorkers&) = delete;

    using Ticket = uint64_t;
    // Starts committing the descriptor, which stays open until the wait for
    // it; `late`: how much longer the disk takes to answer (tests).
    Ticket start(int fd, std::chrono::milliseconds late);
    // Until the commit has ended, `waiting` every 50 ms: its errno, or 0.
    int wait(Ticket ticket, const std::function<void()>& waiting);
    // Its result no longer wanted: the descriptor is closed as soon as the
    // commit has ended, now if it has.
    void close_when_ended(Ticket ticket, int fd);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
