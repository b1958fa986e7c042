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
#include <vector>

namespace platform {
namespace {

struct Job {
    CommitWorkers::Ticket ticket;
    int fd;
    std::chrono::milliseconds late;
};

}  // namespace

struct CommitWorkers::Impl {
    explicit Impl(std::size_t most_threads) : most(most_threads) {}

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [&] { return stopping || !jobs.empty(); });
            --idle;
            if (jobs.empty()) return;
            const Job job = jobs.front();
            jobs.pop_front();
            lock.unlock();
            if (job.late.count() != 0) std::this_thread::sleep_for(job.late);
            const int error = ::fdatasync(job.fd) == 0 ? 0 : errno;
            lock.lock();
            ended.emplace(job.ticket, error);
            done.notify_all();
        }
    }

    // Made with every signal blocked, which the thread keeps: the handlers
    // are the main thread's.
    void add_thread() {
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        threads.emplace_back([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    const std::size_t most;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Job> jobs;
    std::unordered_map<Ticket, int> ended;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    Ticket next = 1;
    bool stopping = false;
};

CommitWorkers::CommitWorkers(std::size_t most) : m_impl(std::make_unique<Impl>(most)) {}

CommitWorkers::~CommitWorkers() {
    {
        const std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->work.notify_all();
    for (std::thread& thread : m_impl->threads) thread.join();
}

CommitWorkers::Ticket CommitWorkers::start(int fd, std::chrono::milliseconds late) {
    const std::lock_guard lock(m_impl->mutex);
    const Ticket ticket = m_impl->next++;
    m_impl->jobs.push_back({ticket, fd, late});
    if (m_impl->idle < m_impl->jobs.size() && m_impl->threads.size() < m_impl->most) {
        m_impl->add_thread();
    }
    m_impl->work.notify_one();
    return ticket;
}

int CommitWorkers::wait(Ticket ticket, const std::function<void()>& waiting) {
    constexpr std::chrono::milliseconds kBetweenCalls{50};
    std::unique_lock lock(m_impl->mutex);
    for (;;) {
        if (const auto it = m_impl->ended.find(ticket); it != m_impl->ended.end()) {
            const int error = it->second;
            m_impl->ended.erase(it);
            return error;
        }
        if (m_impl->done.wait_for(lock, kBetweenCalls) == std::cv_status::timeout && waiting) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
}

}  // namespace platform
