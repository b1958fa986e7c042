// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/view.h"

#include <array>
#include <string>
#include <utility>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/page.h"
#include "viewer/pc.h"

namespace viewer_test {
namespace {

// The view alone on the headless machine, over a blank page buffer.
template <class Host>
struct ViewMachine {
    ViewMachine() { viewer::page::blank(page); }

    test_support::TempDir dir;
    Host host;
    platform::DosFiles files{dir.path().string()};
    platform::Machine machine{host, files, platform::Adapter::Vga, ""};
    viewer::Pc pc{machine};
    std::array<uint8_t, 65536> page{};
};

// The longest name the viewer takes: its status text ends at column 71.
TEST(View, StatusTextOfTheLongestNameEndsAtColumn71) {
    ViewMachine<platform::headless::HeadlessHost> view;
    platform::headless::HeadlessHost& host = view.host;
    host.type({kDown, kEsc});

    EXPECT_EQ(viewer::show_view(view.pc, view.page, 0, "ABCDEFGH.DOC   "), viewer::ViewEnd::Quit);

    std::string status = " Current file, \"ABCDEFGH.DOC   \"  press Enter for next \"*.DOC\" (if)";
    for (const Frame& frame : host.frames()) {
        EXPECT_EQ(frame.text(22), "     " + status + "        ");
        EXPECT_EQ(frame.text(22).find_last_not_of(' '), 71u) << "the status text's last column";
        for (int column = 0; column < 80; ++column) EXPECT_EQ(frame.attribute(22, column), 0x5F);
        EXPECT_EQ(frame.text(23, 0, 46), " Command keys: Up, Dn, PgUp, PgDn, Esc = exit ");
        EXPECT_EQ(frame.cursor, (platform::CursorPosition{23, 45}));
    }
}

// Stamps a few cells of the screen after every wait for a key, as another
// program writing to the screen meanwhile would: what the viewer then draws
// again over them shows which keys redraw and how.
class StampingHost : public platform::headless::HeadlessHost {
  public:
    static constexpr uint16_t kStamp = 0x4E00 | '#';
    static constexpr std::pair<int, int> kCells[] = {{0, 0}, {22, 0}, {22, 10}, {23, 1}};

    void stamp(platform::TextScreen& screen) { m_screen = &screen; }

    void wait_for_key(const platform::TextScreen& screen, platform::KeyQueue& keys) override {
        HeadlessHost::wait_for_key(screen, keys);
        for (auto [row, column] : kCells) m_screen->set_cell(row, column, kStamp);
    }

  private:
    platform::TextScreen* m_screen = nullptr;
};

// A move key redraws also where the view top stays; the text area is
// written whole, the status bar is not, and the status texts go through
// character output, so they keep whatever attribute they find. Any other
// key draws nothing.
TEST(View, MoveKeysRedrawAtTheBoundsAndOtherKeysDrawNothing) {
    ViewMachine<StampingHost> view;
    StampingHost& host = view.host;
    host.stamp(view.machine.screen());
    const std::string text = "first line\r\n";
    viewer::page::lay_out({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, view.page);
    host.type({kUp, platform::scan::ascii('x'), kDown, kEsc});

    // With a scroll limit of 0, Up and Down both stand at their bounds.
    EXPECT_EQ(viewer::show_view(view.pc, view.page, 0, "TOVAL.DOC"), viewer::ViewEnd::Quit);

    ASSERT_EQ(host.frames().size(), 4u);
    for (std::size_t redrawn : {1u, 3u}) {
        SCOPED_TRACE("frame " + std::to_string(redrawn));
        const Frame& frame = host.frames()[redrawn];
        EXPECT_EQ(frame.cells[0], 0x1B00 | 'f') << "text area rewritten";
        EXPECT_EQ(frame.cells[22 * 80], StampingHost::kStamp) << "status bar left alone";
        EXPECT_EQ(frame.cells[22 * 80 + 10], 0x4E00 | 'e') << "status text, attribute kept";
        EXPECT_EQ(frame.cells[23 * 80 + 1], 0x4E00 | 'C') << "key line, attribute kept";
        EXPECT_EQ(frame.cursor, (platform::CursorPosition{23, 45}));
    }
    for (auto [row, column] : StampingHost::kCells) {
        EXPECT_EQ(host.frames()[2].cells[row * 80 + column], StampingHost::kStamp)
            << "swallowed key, row " << row << " column " << column;
    }
}

}  // namespace
}  // namespace viewer_test
