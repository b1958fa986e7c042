// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of the screen writer for any bytes as markup strings, single
// characters and run-length lines, on every adapter: the input's end is the
// plan of operations (FuzzedDataProvider), its front their bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/screen_writer.h"
#include "platform/dos/dos_files.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "tests/fuzz/require.h"

namespace {

using platform::Adapter;
using platform::CursorPosition;
using platform::TextScreen;

constexpr std::size_t kLongestMarkup = 512;
constexpr std::size_t kLongestRunLengthLine = 8;
constexpr CursorPosition kParked{TextScreen::kRows, 0};

// The bytes of a markup string up to its END: the first 00h that is not an
// attribute byte, ATTR's pending attribute carried over from the last string.
std::string_view before_end(std::string_view markup, bool& attribute_pending) {
    for (std::size_t i = 0; i < markup.size(); ++i) {
        const auto byte = static_cast<uint8_t>(markup[i]);
        if (byte == 0x00 && !attribute_pending) return markup.substr(0, i);
        attribute_pending = byte == 0xFF;
    }
    return markup;
}

platform::DosFiles& no_files() {
    static platform::DosFiles files("/");
    return files;
}

// A machine of its own on the heap, so that a store past its text memory
// that misses the memory beside it is still caught.
struct Pc {
    explicit Pc(Adapter adapter)
        : machine(std::make_unique<platform::Machine>(host, no_files(), adapter, "")),
          writer(*machine) {
        writer.detect_adapter();
    }
    TextScreen& screen() { return machine->screen(); }

    platform::headless::HeadlessHost host;
    std::unique_ptr<platform::Machine> machine;
    console::ScreenWriter writer;
};

void require_on_screen(const console::ScreenWriter& writer) {
    require(writer.row() >= 0 && writer.row() < TextScreen::kRows);
    require(writer.column() >= 0 && writer.column() < TextScreen::kColumns);
}

// After a string the hardware cursor is at the text cursor or parked.
void require_cursor_shown_or_parked(Pc& pc) {
    const CursorPosition at = pc.screen().cursor();
    require(at == kParked || at == CursorPosition{pc.writer.row(), pc.writer.column()});
}

void require_same(Pc& a, Pc& b) {
    require(a.screen().cells() == b.screen().cells());
    require(a.screen().cursor() == b.screen().cursor());
    require(a.writer.row() == b.writer.row() && a.writer.column() == b.writer.column());
    require(a.writer.attribute() == b.writer.attribute());
}

// The memory that is not the adapter's: nothing the writer stores lands there.
void require_untouched_beside(Pc& pc) {
    const uint16_t other = pc.writer.video_segment() == TextScreen::kColourSegment
                               ? TextScreen::kMonoSegment
                               : TextScreen::kColourSegment;
    const platform::TextScreen::TextMemory beside = pc.screen().segment(other);
    require(std::ranges::all_of(beside, [](uint16_t cell) { return cell == 0x0720; }));
}

CursorPosition position(FuzzedDataProvider& input, int last_column) {
    return {input.ConsumeIntegralInRange(0, TextScreen::kRows - 1),
            input.ConsumeIntegralInRange(0, last_column)};
}

enum class Operation {
    Markup,
    Character,
    RunLengthLine,
    SetCursor,
    ClearToEnd,
    kMaxValue = ClearToEnd
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Adapter adapter = input.PickValueInArray({Adapter::Vga, Adapter::Cga, Adapter::Mda});
    // Both are handed the same output; the second sees each markup string
    // cut at its END, so whatever follows END must change nothing.
    Pc pc(adapter);
    Pc cut(adapter);
    bool attribute_pending = false;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeEnum<Operation>()) {
            case Operation::Markup: {
                const std::string markup = input.ConsumeBytesAsString(
                    input.ConsumeIntegralInRange<std::size_t>(0, kLongestMarkup));
                pc.writer.print_markup(markup);
                cut.writer.print_markup(before_end(markup, attribute_pending));
                require_cursor_shown_or_parked(pc);
                break;
            }
            case Operation::Character: {
                const auto character = input.ConsumeIntegral<uint8_t>();
                const char markup[] = {static_cast<char>(character), '\xFC', '\0'};
                before_end({markup, sizeof markup}, attribute_pending);
                pc.writer.print_char(character);
                cut.writer.print_char(character);
                require_cursor_shown_or_parked(pc);
                break;
            }
            case Operation::RunLengthLine: {
                const std::vector<uint8_t> line = input.ConsumeBytes<uint8_t>(
                    input.ConsumeIntegralInRange<std::size_t>(0, kLongestRunLengthLine));
                for (std::size_t i = 0; i + 1 < line.size() && line[i] != 0x00; i += 2) {
                    if (line[i + 1] != 0) attribute_pending = line[i] == 0xFF;
                }
                pc.writer.print_run_length(line);
                cut.writer.print_run_length(line);
                break;
            }
            case Operation::SetCursor: {
                const CursorPosition at = position(input, TextScreen::kColumns - 1);
                pc.writer.set_cursor(at.row, at.column);
                cut.writer.set_cursor(at.row, at.column);
                break;
            }
            case Operation::ClearToEnd: {
                // Callers pass a position above the bottom-right cell.
                const CursorPosition at = position(input, TextScreen::kColumns - 2);
                pc.writer.clear_to_end_of_screen(at.row, at.column);
                cut.writer.clear_to_end_of_screen(at.row, at.column);
                attribute_pending = false;
                break;
            }
        }
        require_on_screen(pc.writer);
        require_same(pc, cut);
    }
    require_untouched_beside(pc);
    require_untouched_beside(cut);
    return 0;
}
