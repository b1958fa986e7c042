// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/other_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace test_support {
namespace {

// The descriptors of this process that lead to the file.
std::vector<int> descriptors_of(const std::filesystem::path& path) {
    std::vector<int> found;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return found;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == path.string()) {
            found.push_back(std::stoi(entry->d_name));
        }
    }
    ::closedir(fds);
    return found;
}

bool lease_breaking(const std::filesystem::path& path) {
    for (const int fd : descriptors_of(path)) {
        // A write lease that a read breaks is on its way to a read lease.
        if (::fcntl(fd, F_GETLEASE) == F_RDLCK) return true;
    }
    return false;
}

void wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ActingUser::ActingUser(uid_t user, gid_t group) {
    if (::geteuid() != 0) return;
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return;
    m_groups.resize(static_cast<std::size_t>(count));
    if (::getgroups(count, m_groups.data()) != count || ::setgroups(0, nullptr) != 0) return;
    if (::setresgid(-1, group, -1) != 0 || ::setresuid(-1, user, -1) != 0) {
        restore();
        return;
    }
    m_acting = true;
}

ActingUser::~ActingUser() {
    if (m_acting) restore();
}

// A test process that stayed another user would go on testing the wrong thing.
void ActingUser::restore() {
    if (::setresuid(-1, 0, -1) != 0 || ::setresgid(-1, 0, -1) != 0 ||
        ::setgroups(m_groups.size(), m_groups.data()) != 0) {
        std::abort();
    }
}

WriterElsewhere::WriterElsewhere(const std::filesystem::path& path, HeldLock lock) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only the test's end of the pipe may keep it open.
        ::close(release[1]);
        ::close(ready[0]);
        const int fd = ::open(path.c_str(), O_WRONLY);
        struct flock posix {};
        posix.l_type = F_WRLCK;
        posix.l_whence = SEEK_SET;
        const bool locked = lock == HeldLock::None ||
                            (lock == HeldLock::Posix && ::fcntl(fd, F_SETLK, &posix) == 0) ||
                            (lock == HeldLock::Flock && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
        const char held = fd >= 0 && locked ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        char ignored;
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char held = 'n';
    m_holding = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
}

WriterElsewhere::~WriterElsewhere() {
    if (m_release >= 0) ::close(m_release);
    if (m_pid > 0) wait_for(m_pid);
}

OpenerElsewhere::OpenerElsewhere(const std::filesystem::path& path) {
    m_pid = ::fork();
    if (m_pid == 0) {
        // The lease stays with the file as long as any copy of the
        // program's descriptor does.
        ::close_range(3, ~0U, 0);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    if (m_pid < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(m_broke_lease = lease_breaking(path)) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // An open that no lease held up is over at once.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        ::usleep(1000);
    }
}

OpenerElsewhere::~OpenerElsewhere() {
    if (m_pid <= 0) return;
    // Its open may still wait for a lease that a failed test left held.
    ::kill(m_pid, SIGKILL);
    wait_for(m_pid);
}

}  // namespace test_support
