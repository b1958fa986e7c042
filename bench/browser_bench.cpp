// SPDX-License-Identifier: GPL-3.0-or-later
// The file browser on a directory of 4368 files (the list's capacity), on
// the headless machine: S from the keystroke to the first complete frame,
// End from the top to the bottom, and the sort they use against the
// exchange sort taken one byte position at a time. Then P with *.* on as
// many files: from Enter to the confirmation, and from Y to the menu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dirlist/browser.h"
#include "dirlist/directory_list.h"
#include "platform/dos/dos_files.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/scan_codes.h"
#include "purge/purge_command.h"
#include "shell/program.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace scan = platform::scan;

constexpr int kFiles = 4368;

// 4368 distinct 8.3 names, made in a shuffled order.
void fill_directory(const test_support::TempDir& dir) {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%05d.%03d", 'A' + i % 26, i * 7919 % 100000, i % 1000);
        names.emplace_back(name);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
    for (const std::string& name : names) dir.write_file(name, "x");
}

const test_support::TempDir& full_directory() {
    static const test_support::TempDir dir;
    static const bool made = [] {
        fill_directory(dir);
        return true;
    }();
    static_cast<void>(made);
    return dir;
}

// Notes the time at each wait for a key.
class TimingHost : public platform::headless::HeadlessHost {
  public:
    void wait_for_key(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        waits.push_back(Clock::now());
        HeadlessHost::wait_for_key(screen, keys);
    }
    std::vector<Clock::time_point> waits;
};

// The main loop with S over the full directory and the keys given after S;
// the times of the waits for a key: the menu, then each browser frame.
std::vector<Clock::time_point> run_browser(std::initializer_list<platform::Keystroke> keys) {
    TimingHost host;
    platform::DosFiles files(full_directory().path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("S");
    host.type(keys);
    host.type(platform::Keystroke{0x1B, scan::kEsc});
    host.type_text("X");
    const shell::Command commands[] = {{'S', dirlist::browse_sorted}};
    shell::run(machine, commands);
    return host.waits;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_SortedBrowserFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<Clock::time_point> waits = run_browser({});
        state.SetIterationTime(seconds(waits.at(0), waits.at(1)));
    }
}
BENCHMARK(BM_SortedBrowserFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EndFromTopToBottom(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<Clock::time_point> waits = run_browser({{0x00, scan::kEnd}});
        state.SetIterationTime(seconds(waits.at(1), waits.at(2)));
    }
}
BENCHMARK(BM_EndFromTopToBottom)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main loop with P, *.*, Enter and the given answer on the directory;
// the times of the waits for a key, the last three those at Enter, at the
// confirmation and at the menu after it.
std::vector<Clock::time_point> run_purge(const test_support::TempDir& dir,
                                         std::string_view answer) {
    TimingHost host;
    platform::DosFiles files(dir.path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    host.type_text("P*.*");
    host.type(platform::Keystroke{0x0D, scan::kEnter});
    host.type_text(answer);
    host.type_text("X");
    const shell::Command commands[] = {{'P', purge::purge_command}};
    shell::run(machine, commands);
    return host.waits;
}

void BM_PatternToConfirmation(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<Clock::time_point> waits = run_purge(full_directory(), "N");
        const std::size_t n = waits.size();
        state.SetIterationTime(seconds(waits.at(n - 3), waits.at(n - 2)));
    }
}
BENCHMARK(BM_PatternToConfirmation)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every file purged: the overwrite, commit and delete of each, and what
// the program does around them.
void BM_PurgeEveryFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const test_support::TempDir dir;
        fill_directory(dir);
        state.ResumeTiming();
        const std::vector<Clock::time_point> waits = run_purge(dir, "Y");
        const std::size_t n = waits.size();
        state.SetIterationTime(seconds(waits.at(n - 2), waits.at(n - 1)));
    }
}
BENCHMARK(BM_PurgeEveryFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The directory list of the full directory, in directory order.
std::vector<uint8_t> scanned_list() {
    platform::headless::HeadlessHost host;
    platform::DosFiles files(full_directory().path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    shell::Program program(machine);
    shell::start_up(program);
    dirlist::scan_directory(program);
    return {program.state.list_buffer.begin(), program.state.list_buffer.end()};
}

void BM_Scan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scanned_list());
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_SortInUse(benchmark::State& state) {
    const std::vector<uint8_t> scanned = scanned_list();
    platform::headless::HeadlessHost host;
    platform::DosFiles files(full_directory().path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    shell::Program program(machine);
    shell::start_up(program);
    program.state.total_count = kFiles;
    for (auto _ : state) {
        std::ranges::copy(scanned, program.state.list_buffer.begin());
        dirlist::sort_directory(program.state);
        benchmark::DoNotOptimize(program.state.list_buffer.data());
    }
}
BENCHMARK(BM_SortInUse)->Unit(benchmark::kMillisecond);

// The exchange sort: for each byte position, passes over adjacent pairs
// until a pass exchanges nothing; a pair is exchanged when it is equal
// before the position and greater at it.
void exchange_sort(uint8_t* list, std::size_t count) {
    constexpr std::size_t kBytes = dirlist::dir_record::kBytes;
    for (std::size_t p = 0; p < kBytes; ++p) {
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (std::size_t i = 0; i + 1 < count; ++i) {
                uint8_t* a = list + i * kBytes;
                uint8_t* b = a + kBytes;
                if (a[p] > b[p] && std::memcmp(a, b, p) == 0) {
                    std::swap_ranges(a, a + kBytes, b);
                    exchanged = true;
                }
            }
        }
    }
}

void BM_ExchangeSort(benchmark::State& state) {
    const std::vector<uint8_t> scanned = scanned_list();
    std::vector<uint8_t> list;
    for (auto _ : state) {
        list = scanned;
        exchange_sort(list.data(), kFiles);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ExchangeSort)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
