// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/headless/file_faults.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/scan_codes.h"
#include "purge/purge_file.h"
#include "shell/program.h"
#include "tests/support/keys.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace purge_test {

using platform::headless::Frame;

// The purge reads and writes a file in blocks of this many bytes.
constexpr std::size_t kBlock = purge::kBlockBytes;

// The keystrokes that tests type by name.
using namespace test_support::keys;

// The headless host, which also keeps every new screen that stands during a
// pause (the notices that wait for no key), and can act on the files while
// the program waits for a key.
class PurgeHost : public platform::headless::HeadlessHost {
  public:
    void wait_for_key(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        if (on_wait) on_wait(platform::headless::capture(screen));
        HeadlessHost::wait_for_key(screen, keys);
    }
    uint32_t read_ticks(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        Frame now = platform::headless::capture(screen);
        if (paused.empty() || paused.back().cells != now.cells) {
            paused.push_back(now);
            paused_reads.push_back(0);
        }
        ++paused_reads.back();
        return HeadlessHost::read_ticks(screen, keys);
    }

    // Each new screen that stands while the program moves file data.
    void busy(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        HeadlessHost::busy(screen, keys);
        if (on_busy) on_busy(keys);
        if (!record_busy) return;
        Frame now = platform::headless::capture(screen);
        if (busy_frames.empty() || busy_frames.back().cells != now.cells)
            busy_frames.push_back(now);
    }

    std::function<void(const Frame&)> on_wait;
    // Keys typed while the program moves file data.
    std::function<void(platform::KeyQueue&)> on_busy;
    bool record_busy = false;
    std::vector<Frame> busy_frames;
    std::vector<Frame> paused;
    // How often the clock was read while each of them stood.
    std::vector<int> paused_reads;
};

// The test name of a table's case: its label, with "_" for what a name may not hold.
struct LabelAsTestName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.label;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    }
};

enum class Ending { Returned, Aborted };

// klento on the headless machine in a fresh directory: the test lays out the
// files, starts the program, scripts the keys and runs the purge command or
// the main loop.
class PurgeFixture : public ::testing::Test {
  protected:
    // Makes the machine on `directory` (the temporary directory by default) and starts up.
    void start(std::string_view command_tail = "", std::string directory = "") {
        if (directory.empty()) directory = dir.path().string();
        files = std::make_unique<platform::headless::FaultyDosFiles>(directory);
        machine =
            std::make_unique<platform::Machine>(host, *files, platform::Adapter::Vga, command_tail);
        program = std::make_unique<shell::Program>(*machine);
        ASSERT_TRUE(shell::start_up(*program));
    }

    // A new machine for the next case of a table, in the same directory.
    void reset_machine() {
        program.reset();
        machine.reset();
        files.reset();
        host = PurgeHost{};
    }

    // The P command called directly, as the main loop calls it.
    Ending purge();
    // The main loop with P and the test's own commands; the keys end in X.
    void run_main_loop(std::vector<shell::Command> extra = {});

    // Types a name or pattern and Enter.
    void type_line(std::string_view text) {
        host.type_text(text);
        host.type(kEnter);
    }
    const std::vector<Frame>& frames() const { return host.frames(); }

    // What a file held once the program closed it, read after the purge
    // through the seam's hold on each file written (an open of the test's
    // meanwhile would be another program's, which the purge refuses).
    struct AtClose {
        std::string contents;
        nlink_t links = 0;
    };
    // From the start just made on, keeps each file written, by inode, in
    // at_close once purge() or run_main_loop() returns.
    void watch_closes();
    std::map<ino_t, AtClose> at_close;
    void look_at_kept_files();
    bool watching_closes = false;

    Frame screen_now() const { return platform::headless::capture(machine->screen()); }

    test_support::TempDir dir;
    PurgeHost host;
    std::unique_ptr<platform::headless::FaultyDosFiles> files;

    // How a line of the record begins in the started directory: its name,
    // and the storage under it as judged.
    std::string record_start() const {
        return "klento: in " + files->host_directory() + " (" + files->storage_chain() + ") ";
    }
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<shell::Program> program;
};

// Bytes that hold no overwrite character of the tests, so that every byte
// that the purge did not reach shows.
std::string file_contents(std::size_t size, unsigned seed = 1);

// The bytes of a file that the test holds open, read through its descriptor.
std::string read_all(int fd);

// chattr on the path; false where the file system or the user cannot.
bool chattr(const std::filesystem::path& path, const char* flags);

// Takes the attribute away again, so that the temporary directory can go.
class ChattrUndo {
  public:
    ChattrUndo(std::filesystem::path path, const char* undo)
        : m_path(std::move(path)), m_undo(undo) {}
    ~ChattrUndo() { chattr(m_path, m_undo); }
    ChattrUndo(const ChattrUndo&) = delete;
    ChattrUndo& operator=(const ChattrUndo&) = delete;

  private:
    std::filesystem::path m_path;
    const char* m_undo;
};

// How many descriptors of this process lead to the path's inode.
int open_descriptors_to(const std::string& path);

}  // namespace purge_test
