// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of leskat's page layout and view for any document and any
// scroll keys: the input's end is the keys (FuzzedDataProvider), the rest
// the document.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc/scan_codes.h"
#include "tests/fuzz/require.h"
#include "viewer/page.h"
#include "viewer/view.h"

namespace {

using platform::Keystroke;
namespace page = viewer::page;
namespace scan = platform::scan;

// Larger than anything leskat reads (65530 bytes).
constexpr std::size_t kLargestDocument = 70 * 1024;
constexpr std::size_t kMostKeys = 64;
// The 64 KiB block that leskat lays a document out in.
constexpr uint16_t kPageParagraphs = 4096;
constexpr uint16_t kRow = page::kRowCells;

// The keys that move the view, and one that it ignores.
const std::array kKeys{
    scan::extended(scan::kUp),   scan::extended(scan::kDown), scan::extended(scan::kPgUp),
    scan::extended(scan::kPgDn), Keystroke{'8', scan::kUp},   Keystroke{'3', scan::kPgDn},
    Keystroke{'x', 0x2D},
};

// Where the view's top stands after a key, as the key is meant to move it.
uint16_t moved(uint16_t top, Keystroke key, uint16_t limit) {
    int rows = 0;
    if (key.scan == scan::kUp) rows = -1;
    if (key.scan == scan::kDown) rows = 1;
    if (key.scan == scan::kPgUp) rows = -static_cast<int>(page::kViewRows);
    if (key.scan == scan::kPgDn) rows = static_cast<int>(page::kViewRows);
    const int top_row = std::clamp(top / kRow + rows, 0, limit / kRow);
    return static_cast<uint16_t>(top_row * kRow);
}

// The text area shows the page from top on, a carriage return as the line end marker.
void require_shows(const platform::headless::Frame& frame, const uint8_t* page, uint16_t top) {
    for (std::size_t i = 0; i < page::kViewRows * page::kRowCells; ++i) {
        const uint8_t c = page[top + i];
        const uint16_t expected = c == 0x0D ? 0x1FAE : static_cast<uint16_t>(0x1B << 8 | c);
        require(frame.cells[i] == expected);
    }
}

platform::DosFiles& no_files() {
    static platform::DosFiles files("/");
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Keystroke> keys(input.ConsumeIntegralInRange<std::size_t>(0, kMostKeys));
    for (Keystroke& key : keys) key = input.PickValueInArray(kKeys);
    const std::vector<uint8_t> text = input.ConsumeBytes<uint8_t>(kLargestDocument);

    platform::headless::HeadlessHost host;
    platform::Machine machine(host, no_files(), platform::Adapter::Vga, "");
    const std::span<uint8_t> cells = machine.allocate(kPageParagraphs);
    page::blank(cells);
    const uint16_t limit = page::lay_out(text, cells);
    // The text stays inside the whole rows of the buffer, and the limit is
    // the start of a row that still shows whole rows of it.
    require(std::all_of(cells.begin() + page::kRows * kRow, cells.begin() + page::kBlankCells,
                        [](uint8_t c) { return c == 0x20; }));
    require(limit % kRow == 0 && limit <= page::kLastViewTop);

    for (Keystroke key : keys) host.type(key);
    host.type({0x1B, scan::kEsc});
    viewer::Pc pc(machine);
    require(viewer::show_view(pc, cells, limit, "TOVAL.DOC") == viewer::ViewEnd::Quit);

    // One frame at each wait for a key: before the first and after each key.
    const std::vector<platform::headless::Frame>& frames = host.frames();
    require(frames.size() == keys.size() + 1);
    uint16_t top = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) top = moved(top, keys[i - 1], limit);
        require_shows(frames[i], cells.data(), top);
    }
    // A store outside text memory would land in the memory beside it.
    const platform::TextScreen::TextMemory beside =
        machine.screen().segment(platform::TextScreen::kMonoSegment);
    require(std::ranges::all_of(beside, [](uint16_t cell) { return cell == 0x0720; }));
    return 0;
}
