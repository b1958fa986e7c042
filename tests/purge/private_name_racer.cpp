// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/purge/private_name_racer.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>

namespace purge_test {
namespace {

// Exchanges of one name before the racer turns to the next event.
constexpr int kMostExchanges = 2000;

std::string decoy_file_name(int n) {
    return "decoy-" + std::to_string(n);
}

std::string decoy_directory_name(int n) {
    return "decoydir-" + std::to_string(n);
}

bool write_all(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count) == static_cast<ssize_t>(count);
}

bool make_file(int directory, const std::string& name, const std::string& contents) {
    const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write_all(fd, contents.data(), contents.size());
    if (fd >= 0) ::close(fd);
    return written;
}

bool make_decoys(int directory, int files, int directories) {
    for (int n = 0; n < files; ++n) {
        if (!make_file(directory, decoy_file_name(n), PrivateNameRacer::decoy_contents(n))) {
            return false;
        }
    }
    for (int n = 0; n < directories; ++n) {
        const std::string name = decoy_directory_name(n);
        if (::mkdirat(directory, name.c_str(), 0755) != 0) return false;
        const int inside = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool made =
            inside >= 0 && make_file(inside, "kept", PrivateNameRacer::decoy_contents(files + n));
        if (inside >= 0) ::close(inside);
        if (!made) return false;
    }
    return true;
}

// The racer's own life, in the child: it never returns.
[[noreturn]] void race(int directory, uid_t user, gid_t group, int files, int directories, int stop,
                       int report) {
    const auto fail = [&](const char* what) {
        const long failed = -1;
        std::fprintf(stderr, "racer: %s: %s\n", what, std::strerror(errno));
        static_cast<void>(write_all(report, &failed, sizeof failed));
        ::_exit(1);
    };
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0 || ::geteuid() == 0) {
        fail("dropping privileges");
    }
    // Its own /proc/self/fd again, which a change of user closes to it.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) fail("prctl");
    if (!make_decoys(directory, files, directories)) fail("making the decoys");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string watched = "/proc/self/fd/" + std::to_string(directory);
    if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        fail("watching the directory");
    }
    const long ready = 0;
    if (!write_all(report, &ready, sizeof ready)) ::_exit(1);

    long exchanges = 0;
    int next_decoy = 0;
    // Its own exchanges name them again.
    std::set<std::string> raced;
    alignas(inotify_event) char events[64 * 1024];
    for (;;) {
        // Spins rather than sleeps: a wake-up would take longer than the
        // moments it races for.
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got <= 0) {
            pollfd stopped{stop, POLLIN, 0};
            if (::poll(&stopped, 1, 0) == 1) break;
            continue;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || std::strncmp(event->name, ".klento-", 8) != 0 ||
                !raced.insert(event->name).second) {
                continue;
            }
            const int n = next_decoy++ % (files + directories);
            const std::string decoy =
                n < files ? decoy_file_name(n) : decoy_directory_name(n - files);
            for (int i = 0; i < kMostExchanges; ++i) {
                if (::renameat2(directory, event->name, directory, decoy.c_str(),
                                RENAME_EXCHANGE) != 0) {
                    break;
                }
                ++exchanges;
            }
        }
    }
    static_cast<void>(write_all(report, &exchanges, sizeof exchanges));
    ::_exit(0);
}

}  // namespace

PrivateNameRacer::PrivateNameRacer(const std::filesystem::path& directory, uid_t user, gid_t group,
                                   int decoy_files, int decoy_directories) {
    int stop[2];
    int report[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(stop[0]);
        ::close(stop[1]);
        return;
    }
    const int watched = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_pid = watched < 0 ? -1 : ::fork();
    if (m_pid == 0) {
        ::close(stop[1]);
        ::close(report[0]);
        race(watched, user, group, decoy_files, decoy_directories, stop[0], report[1]);
    }
    if (watched >= 0) ::close(watched);
    ::close(stop[0]);
    ::close(report[1]);
    m_stop = stop[1];
    m_report = report[0];
    long ready = -1;
    m_started = m_pid > 0 && ::read(m_report, &ready, sizeof ready) == sizeof ready && ready == 0;
}

PrivateNameRacer::~PrivateNameRacer() {
    static_cast<void>(stop());
}

long PrivateNameRacer::stop() {
    if (m_pid <= 0) return -1;
    ::close(m_stop);
    long exchanges = -1;
    if (::read(m_report, &exchanges, sizeof exchanges) != sizeof exchanges) exchanges = -1;
    ::close(m_report);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return exchanges;
}

std::string PrivateNameRacer::decoy_contents(int n) {
    return "<<the racer's own decoy number " + std::to_string(n) + ">>\n";
}

}  // namespace purge_test
