// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <utility>

// A program held still at a known moment of its purge, so that a test sees
// the moment whatever the speed of the disk: SIGSTOP now, SIGCONT when the
// hold ends, whatever the test does in between.
namespace e2e {

class HeldProgram {
  public:
    explicit HeldProgram(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~HeldProgram() { ::kill(m_pid, SIGCONT); }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

  private:
    pid_t m_pid;
};

// Tells when a file's modification time changes from what it is now: its
// first block is written. Its status tells it without an open that a purge
// would take for another program's.
class FirstWriteWatch {
  public:
    explicit FirstWriteWatch(std::filesystem::path file) : m_file(std::move(file)) {
        ::stat(m_file.c_str(), &m_before);
    }

    bool wait(std::chrono::seconds timeout = std::chrono::seconds(60)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!written()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            ::usleep(200);
        }
        return true;
    }

  private:
    bool written() const {
        struct stat now {};
        return ::stat(m_file.c_str(), &now) == 0 &&
               (now.st_mtim.tv_sec != m_before.st_mtim.tv_sec ||
                now.st_mtim.tv_nsec != m_before.st_mtim.tv_nsec);
    }

    std::filesystem::path m_file;
    struct stat m_before {};
};

}  // namespace e2e
