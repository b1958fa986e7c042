// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/file_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <string>

namespace platform::headless {
namespace {

// Another writer: appends to the file behind the handle's back.
void grow(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const std::vector<uint8_t> bytes(kGrowBytes, 'G');
    // A failed append leaves the file as it was, which the caller's own call then sees.
    if (::pwrite(fd, bytes.data(), bytes.size(), st.st_size) < 0) return;
}

// Another writer: cuts the file behind the handle's back.
void shrink(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    // A failed cut leaves the file as it was, which the caller's own call then sees.
    if (::ftruncate(fd, st.st_size / 2) != 0) return;
}

}  // namespace

void FileFaults::inject_fault(FileOp op, int nth_call, FaultKind kind) {
    assert(nth_call >= 1);
    assert(op != FileOp::Commit || kind != FaultKind::Short);
    assert(op == FileOp::Commit || (kind != FaultKind::Move && kind != FaultKind::Slow));
    m_faults.push_back(Fault{op, nth_call, kind});
}

FileFaults::~FileFaults() {
    for (const auto& [file, fd] : m_kept) ::close(fd);
}

void FileFaults::set_race_hook(std::function<void(RaceWindow, const std::string&)> hook) {
    m_race_hook = std::move(hook);
}

std::vector<ino_t> FileFaults::kept_inodes() const {
    std::vector<ino_t> inodes;
    for (const auto& [file, fd] : m_kept) inodes.push_back(file.second);
    return inodes;
}

int FileFaults::open_kept_file(ino_t inode) const {
    for (const auto& [file, fd] : m_kept) {
        if (file.second != inode) continue;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    return -1;
}

void FileFaults::keep(int fd) {
    struct stat st {};
    if (!m_keeping || ::fstat(fd, &st) != 0 || m_kept.contains({st.st_dev, st.st_ino})) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int held = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (held >= 0) m_kept[{st.st_dev, st.st_ino}] = held;
}

platform::TransferPlan FileFaults::before_transfer(FileOp op, int fd, std::size_t count) {
    if (op != FileOp::Read) keep(fd);
    const std::optional<FaultKind> fault = take_fault(op);
    if (!fault) return {count, 0};
    switch (*fault) {
        case FaultKind::Fail:
            return {0, EIO};
        case FaultKind::Short:
            return {count / 2, 0};
        case FaultKind::Grow:
            grow(fd);
            break;
        case FaultKind::Shrink:
            shrink(fd);
            break;
        case FaultKind::Move: {
            struct stat st {};
            if (::fstat(fd, &st) == 0) m_moved.insert({st.st_dev, st.st_ino});
            break;
        }
        case FaultKind::Slow:
            return {count, 0, kSlowCommit};
    }
    return {count, 0};
}

void FileFaults::extents_read(int fd, std::vector<platform::Extent>& extents) {
    constexpr uint64_t kBlock = 4096;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !m_moved.contains({st.st_dev, st.st_ino})) return;
    for (platform::Extent& extent : extents) extent.physical += kBlock;
}

void FileFaults::race_window(RaceWindow window, const std::string& host_name) {
    if (m_race_hook) m_race_hook(window, host_name);
}

void FileFaults::set_device_read_hook(std::function<void(uint64_t, std::span<uint8_t>)> hook) {
    m_device_read_hook = std::move(hook);
}

int FileFaults::before_device_open(const std::string&) {
    return m_device_refused ? EACCES : 0;
}

void FileFaults::device_read(uint64_t offset, std::span<uint8_t> bytes) {
    if (m_device_read_hook) m_device_read_hook(offset, bytes);
}

int FileFaults::before_journal_clear() {
    if (m_journal_clear_hook) m_journal_clear_hook();
    return m_journal_clear_allowed ? 0 : EPERM;
}

std::optional<FaultKind> FileFaults::take_fault(FileOp op) {
    std::optional<FaultKind> fired;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        if (it->op == op && --it->calls_left == 0) {
            if (!fired) fired = it->kind;
            it = m_faults.erase(it);
        } else {
            ++it;
        }
    }
    return fired;
}

}  // namespace platform::headless
