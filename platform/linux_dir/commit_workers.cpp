// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/commit_workers.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace {

struct Job {
    CommitWorkers::Ticket ticket;
    int fd;
    std::chrono::milliseconds late;
};

// What the threads share with the owner, and keep while they last: a thread
// that a commit holds forever outlives it.
struct Shared {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Job> jobs;
    std::unordered_map<CommitWorkers::Ticket, int> ended;  // errno by ticket
    std::unordered_set<CommitWorkers::Ticket> abandoned;   // their descriptors close on ending
    std::size_t idle = 0;
    bool stopping = false;
};

void run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->work.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        --shared->idle;
        if (shared->jobs.empty()) return;
        const Job job = shared->jobs.front();
        shared->jobs.pop_front();
        lock.unlock();
        if (job.late.count() != 0) std::this_thread::sleep_for(job.late);
        const int error = ::fdatasync(job.fd) == 0 ? 0 : errno;
        lock.lock();
        if (shared->abandoned.erase(job.ticket) != 0) {
            ::close(job.fd);
        } else {
            shared->ended.emplace(job.ticket, error);
            shared->done.notify_all();
        }
    }
}

}  // namespace

struct CommitWorkers::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::size_t most = 0;
    std::size_t threads = 0;
    Ticket next = 1;
};

CommitWorkers::CommitWorkers(std::size_t most) : m_impl(std::make_unique<Impl>()) {
    m_impl->most = most;
}

// The threads end once their commits have: none is waited for here, so
// that a disk that never answers holds up no exit.
CommitWorkers::~CommitWorkers() {
    {
        const std::lock_guard lock(m_impl->shared->mutex);
        m_impl->shared->stopping = true;
    }
    m_impl->shared->work.notify_all();
}

CommitWorkers::Ticket CommitWorkers::start(int fd, std::chrono::milliseconds late) {
    Shared& shared = *m_impl->shared;
    const std::lock_guard lock(shared.mutex);
    const Ticket ticket = m_impl->next++;
    shared.jobs.push_back({ticket, fd, late});
    if (shared.idle < shared.jobs.size() && m_impl->threads < m_impl->most) {
        // Made with every signal blocked, which the thread keeps: the
        // handlers are the main thread's.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        std::thread([shared = m_impl->shared] { run(shared); }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ++m_impl->threads;
    }
    shared.work.notify_one();
    return ticket;
}

int CommitWorkers::wait(Ticket ticket, const std::function<void()>& waiting) {
    constexpr std::chrono::milliseconds kBetweenCalls{50};
    Shared& shared = *m_impl->shared;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (const auto it = shared.ended.find(ticket); it != shared.ended.end()) {
            const int error = it->second;
            shared.ended.erase(it);
            return error;
        }
        if (shared.done.wait_for(lock, kBetweenCalls) == std::cv_status::timeout && waiting) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
}

void CommitWorkers::close_when_ended(Ticket ticket, int fd) {
    Shared& shared = *m_impl->shared;
    const std::lock_guard lock(shared.mutex);
    if (shared.ended.erase(ticket) != 0) {
        ::close(fd);
    } else {
        shared.abandoned.insert(ticket);
    }
}

}  // namespace platform
