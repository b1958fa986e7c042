// SPDX-License-Identifier: GPL-3.0-or-later
// What the placement check costs a small file: the extent map read before
// the first write and after the commit, and their comparison, on a
// committed 4 KiB file of the build tree's file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/linux_dir/extent_map.h"
#include "tests/support/temp_dir.h"

namespace {

class SmallFile {
  public:
    SmallFile() {
        const std::string path = (m_dir.path() / "SMALL.DAT").string();
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const std::string bytes(4096, 'x');
        m_ready =
            m_fd >= 0 && ::write(m_fd, bytes.data(), bytes.size()) == 4096 && ::fsync(m_fd) == 0;
    }
    ~SmallFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SmallFile(const SmallFile&) = delete;
    SmallFile& operator=(const SmallFile&) = delete;
    int fd() const { return m_fd; }
    bool ready() const { return m_ready; }

  private:
    test_support::TempDir m_dir;
    int m_fd = -1;
    bool m_ready = false;
};

void BM_ReadExtents(benchmark::State& state) {
    const SmallFile file;
    if (!file.ready() || !platform::read_extents(file.fd())) {
        state.SkipWithError("no extent map here");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(platform::read_extents(file.fd()));
}
BENCHMARK(BM_ReadExtents);

// Both reads and the comparison, as one purge of one file makes them.
void BM_PlacementCheck(benchmark::State& state) {
    const SmallFile file;
    if (!file.ready() || !platform::read_extents(file.fd())) {
        state.SkipWithError("no extent map here");
        return;
    }
    for (auto _ : state) {
        const auto before = platform::read_extents(file.fd());
        const auto after = platform::read_extents(file.fd());
        benchmark::DoNotOptimize(platform::compare_placement(*before, *after));
    }
}
BENCHMARK(BM_PlacementCheck);

}  // namespace

BENCHMARK_MAIN();
