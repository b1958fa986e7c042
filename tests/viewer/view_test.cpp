#include "viewer/view.h"

#include <array>
#include <string>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/page.h"
#include "viewer/pc.h"

namespace viewer_test {
namespace {

// The longest name the viewer takes: its status text ends at column 71.
TEST(View, StatusTextOfTheLongestNameEndsAtColumn71) {
    test_support::TempDir dir;
    platform::headless::HeadlessHost host;
    platform::DosFiles files(dir.path().string());
    platform::Machine machine(host, files, platform::Adapter::Vga, "");
    viewer::Pc pc(machine);
    std::array<uint8_t, 65536> page{};
    viewer::page::blank(page);
    host.type({kDown, kEsc});

    EXPECT_EQ(viewer::show_view(pc, page, 0, "ABCDEFGH.DOC   "), viewer::ViewEnd::Quit);

    std::string status = " Current file, \"ABCDEFGH.DOC   \"  press Enter for next \"*.DOC\" (if)";
    ASSERT_EQ(5 + status.size() - 1, 71u);
    for (const Frame& frame : host.frames()) {
        EXPECT_EQ(frame.text(22), "     " + status + "        ");
        for (int column = 0; column < 80; ++column) EXPECT_EQ(frame.attribute(22, column), 0x5F);
        EXPECT_EQ(frame.text(23, 0, 46), " Command keys: Up, Dn, PgUp, PgDn, Esc = exit ");
        EXPECT_EQ(frame.cursor, (platform::CursorPosition{23, 45}));
    }
}

}  // namespace
}  // namespace viewer_test
