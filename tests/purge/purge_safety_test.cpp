// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "purge/purge_scratch.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/tree_checksum.h"

// Whatever the directory holds and whatever is typed, a purge reaches only
// regular files of the current directory that the pattern matched, and
// nothing else in the whole tree changes.
namespace purge_test {
namespace {

using test_support::tree_checksum;
using test_support::TreeChecksum;

// The tree: the program runs in work/, beside a directory it must never reach.
class PurgeSafetyTest : public PurgeFixture {
  protected:
    // The tree is laid out before the program starts. Each test adds its own files first and then
    // calls start_in_work, so the program never runs on a half-built tree.
    void SetUp() override {
        dir.make_dir("work");
        dir.make_dir("outside");
        dir.write_file("outside/SECRET.TMP", file_contents(1000, 7));
        dir.write_file("work/REAL.TMP", file_contents(1000, 8));
        dir.write_file("work/KEEP.DAT", file_contents(1000, 9));
    }
    // With work/ as the current directory, outside/ is a sibling that a relative name such as
    // ../outside/SECRET.TMP really leads to. A purge that followed such a name would change the
    // checksums.
    void start_in_work() { start("", (dir / "work").string()); }

    // The checksums without the purged file and the directory that held it.
    static TreeChecksum without_purged(TreeChecksum sums, const std::string& purged) {
        // Deleting a name also changes the directory that held it, so the entry for work goes as
        // well. The map is taken by value, which leaves the caller's copy whole. Because the
        // purged name is dropped from both sides, this comparison cannot tell whether the file is
        // gone; the tests check that separately.
        sums.erase("work");
        sums.erase("work/" + purged);
        return sums;
    }
};

// Each case puts a decoy with a matching name beside or below REAL.TMP, purges with a wildcard,
// and compares the tree before and after.
TEST_F(PurgeSafetyTest, OnlyTheRegularFileAmongMatchingNamesIsPurged) {
    struct Case {
        const char* label;
        std::function<void(const test_support::TempDir&)> lay_out;
    } const kCases[] = {
        {"symlink to a file outside",
         [](const auto& d) { d.make_symlink("work/LINK.TMP", "../outside/SECRET.TMP"); }},
        {"symlink to a directory",
         [](const auto& d) { d.make_symlink("work/DIR.TMP", "../outside"); }},
        {"absolute symlink",
         [](const auto& d) {
             // The link text has to hold the full path of the temporary directory, which is known
             // only at run time.
             d.make_symlink("work/ABS.TMP", (d / "outside/SECRET.TMP").string());
         }},
        {"FIFO", [](const auto& d) { d.make_fifo("work/PIPE.TMP"); }},
        {"Unix socket", [](const auto& d) { d.make_socket("work/SOCK.TMP"); }},
        {"file in a subdirectory",
         [](const auto& d) {
             // REAL.TMP exists at both levels here, so a purge that descended, or looked the name
             // up in the wrong directory, would alter the lower one.
             d.make_dir("work/SUB");
             d.write_file("work/SUB/REAL.TMP", "same name below");
             d.write_file("work/SUB/X.TMP", "below");
         }},
        {"directory with a matching name", [](const auto& d) { d.make_dir("work/D.TMP"); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        // The case before purged REAL.TMP, so it is written again. Decoys are not removed between
        // cases: the last case runs with all seven layouts present at once.
        dir.write_file("work/REAL.TMP", file_contents(1000, 8));
        c.lay_out(dir);
        const TreeChecksum before = tree_checksum(dir.path());
        start_in_work();
        // The names on disk are in upper case, so this also relies on the pattern matching without
        // regard to case.
        type_line("*.tmp");
        // No key follows the Y, because the decoys must be passed over without a notice that would
        // wait for one.
        host.type_text("Y");
        EXPECT_EQ(purge(), Ending::Returned);

        EXPECT_FALSE(std::filesystem::exists(dir / "work/REAL.TMP"));
        EXPECT_EQ(without_purged(tree_checksum(dir.path()), "REAL.TMP"),
                  without_purged(before, "REAL.TMP"));
        EXPECT_EQ(host.bells(), 0) << "no notice for anything else";
    }
}

// A pattern must fail for the right reason: those with a separator or a drive get the path notice,
// the others the not-found notice.
TEST_F(PurgeSafetyTest, PatternsThatNameAnotherPlaceOrACutNameReachNothing) {
    struct Case {
        const char* typed;
        bool path;  // refused by the path rule, else matched nothing
    } const kCases[] = {
        {"../outside/SECRET.TMP", true},
        {"..\\outside\\SECRET.TMP", true},
        {"/tmp/*.*", true},
        {"SUB/X.TMP", true},
        {"SUB\\X.TMP", true},
        {"C:REAL.TMP", true},
        {"C:\\*.*", true},
        {"A:*.*", true},
        {"..", false},
        {"...", false},
        {"*..*", false},
        {"SUB", false},
        {"REAL.TMP.", false},
        {"ABCDEFGHI.TMP", false},  // DOS would cut it to ABCDEFGH.TMP
        {"ABCDEFGH.TMPX", false},
        {"ABCDEFGHIJKL*.*", false},
        {"REAL.TMPTMP", false},
    };
    // These files are bait. If ABCDEFGHI.TMP or ABCDEFGH.TMPX were cut to eight and three
    // characters, it would hit ABCDEFGH.TMP; REAL.TMPTMP would hit REAL.TMP in the same way, and
    // SUB/X.TMP names a file that exists.
    dir.write_file("work/ABCDEFGH.TMP", file_contents(100, 10));
    dir.make_dir("work/SUB");
    dir.write_file("work/SUB/X.TMP", "below");
    // One checksum serves all the cases, since none may change anything. A case that did would
    // make the later ones fail too.
    const TreeChecksum before = tree_checksum(dir.path());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        reset_machine();
        start_in_work();
        type_line(c.typed);
        // The k answers the notice, and Esc then leaves the prompt, which is why the purge ends as
        // Aborted.
        host.type_text("k");
        host.type(kEsc);
        EXPECT_EQ(purge(), Ending::Aborted);

        const Frame* notice = c.path ? find_frame(frames(), 14, 0, "Path is NOT allowed ")
                                     : find_frame(frames(), 13, 0, " ERROR, file NOT found ");
        EXPECT_NE(notice, nullptr);
        EXPECT_EQ(tree_checksum(dir.path()), before);
    }
}

// Between the search and the purge the listed name comes to lead elsewhere:
// the access-denied notice, and the next target is purged.
TEST_F(PurgeSafetyTest, NameThatChangedAfterTheSearchIsNotTouched) {
    struct Case {
        const char* label;
        std::function<void(const test_support::TempDir&)> change;
    } const kCases[] = {
        {"another file renamed over it",
         [](const auto& d) {
             // The new file is as long as the old one, so its size does not give the exchange
             // away. It is written under a name that does not match and then renamed, which makes
             // A.TMP lead to a different file instead of new contents in the same one.
             d.write_file("work/other", file_contents(3000, 11));
             std::filesystem::rename(d / "work/other", d / "work/A.TMP");
         }},
        {"deleted", [](const auto& d) { std::filesystem::remove(d / "work/A.TMP"); }},
        {"now a symlink out",
         [](const auto& d) {
             std::filesystem::remove(d / "work/A.TMP");
             d.make_symlink("work/A.TMP", "../outside/SECRET.TMP");
         }},
        {"now a FIFO",
         [](const auto& d) {
             std::filesystem::remove(d / "work/A.TMP");
             d.make_fifo("work/A.TMP");
         }},
        {"now a directory",
         [](const auto& d) {
             std::filesystem::remove(d / "work/A.TMP");
             d.make_dir("work/A.TMP");
         }},
        {"made read-only", [](const auto& d) { d.chmod("work/A.TMP", 0444); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        // An earlier case may have left A.TMP as a directory, a FIFO or a link, or not at all.
        // remove_all copes with each of these and removes a link without following it, so
        // SECRET.TMP survives.
        std::filesystem::remove_all(dir / "work/A.TMP");
        // Without REAL.TMP, the pattern finds just A.TMP and B.TMP.
        std::filesystem::remove_all(dir / "work/REAL.TMP");
        dir.write_file("work/A.TMP", file_contents(3000, 12));
        dir.write_file("work/B.TMP", file_contents(3000, 13));
        TreeChecksum changed;
        host.on_wait = [&](const Frame& frame) {
            // The question on row 15 comes after the search and before any file is purged, which
            // is the window wanted. Once the checksums are filled, later waits do nothing, so the
            // change happens once.
            if (frame.text(15, 0, 8) != " Are you" || !changed.empty()) return;
            c.change(dir);
            // Taken after the change, so that what the test itself did is not counted against the
            // purge.
            changed = tree_checksum(dir.path());
        };
        start_in_work();
        type_line("*.TMP");
        host.type_text("Y");
        // This key answers the notice for A.TMP; the purge then goes on to B.TMP and still returns
        // normally.
        host.type_text("k");
        EXPECT_EQ(purge(), Ending::Returned);

        // Had the question never been seen, no change would have been made and the checks below
        // would prove nothing.
        ASSERT_FALSE(changed.empty());
        EXPECT_NE(find_frame(frames(), 2, 0, "\"A.TMP\" File Access Denied (Read Only) "), nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir / "work/B.TMP"));
        EXPECT_EQ(without_purged(tree_checksum(dir.path()), "B.TMP"),
                  without_purged(changed, "B.TMP"));
    }
}

// Between the overwrite and the delete another program moves the name, or
// renames it, or gives the file a second name: the delete reaches the overwritten file or
// nothing, and says what became of it. A file that keeps a name is not purged.
TEST_F(PurgeSafetyTest, ANameMovedBeforeTheDeleteLeadsToNoOtherFilesDeletion) {
    enum class Moment { DuringTheOverwrite, AsTheDeleteChecksTheName };
    enum class Move { ExchangedWithAnother, RenamedAway, GivenASecondName };
    struct Case {
        const char* label;
        Moment moment;
        Move move;
        const char* notice;  // on row 14
        const char* then;    // on row 15
        // Where the overwritten file and the other one are afterwards, in work/.
        const char* overwritten_at;
        const char* other_at;
    } const kCases[] = {
        {"exchanged during the overwrite", Moment::DuringTheOverwrite, Move::ExchangedWithAnother,
         "Overwritten, but NOT deleted \"TARGET.DAT\"",
         "It was renamed or exchanged while it was purged.", "OTHER.DAT", "TARGET.DAT"},
        {"exchanged as the delete checks the name", Moment::AsTheDeleteChecksTheName,
         Move::ExchangedWithAnother, "Overwritten, but NOT deleted \"TARGET.DAT\"",
         "It was renamed or exchanged while it was purged.", "OTHER.DAT", "TARGET.DAT"},
        {"renamed during the overwrite", Moment::DuringTheOverwrite, Move::RenamedAway,
         "Overwritten, but NOT deleted \"TARGET.DAT\"",
         "It was renamed or deleted while it was purged.", "RENAMED.DAT", "OTHER.DAT"},
        {"given a second name during the overwrite", Moment::DuringTheOverwrite,
         Move::GivenASecondName,
         "\"TARGET.DAT\" Overwritten and its name deleted, but it was given another name",
         "meanwhile, which keeps the overwritten contents.", nullptr, "OTHER.DAT"},
        {"given a second name as the delete checks the name", Moment::AsTheDeleteChecksTheName,
         Move::GivenASecondName,
         "\"TARGET.DAT\" Overwritten and its name deleted, but it was given another name",
         "meanwhile, which keeps the overwritten contents.", nullptr, "OTHER.DAT"},
    };
    const std::string target = (dir / "work/TARGET.DAT").string();
    const std::string other = (dir / "work/OTHER.DAT").string();
    // The second name lies outside work/, so a listing of the current directory cannot reveal it.
    const std::string second_name = (dir / "outside/SECOND.DAT").string();
    const std::string renamed = (dir / "work/RENAMED.DAT").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        reset_machine();
        // The moves leave different names behind, so work/ is rebuilt for each case.
        std::filesystem::remove_all(dir / "work");
        dir.make_dir("work");
        dir.write_file("work/TARGET.DAT", file_contents(1000, 20));
        dir.write_file("work/OTHER.DAT", file_contents(1000, 21));
        const TreeChecksum outside_before = tree_checksum(dir / "outside");
        bool moved = false;
        const auto move = [&] {
            // The busy hook can run many times in one overwrite. A second exchange would undo the
            // first, and a second rename or link would fail.
            if (moved) return;
            moved = true;
            if (c.move == Move::ExchangedWithAnother) {
                // The exchange swaps both names in one step, so TARGET.DAT exists throughout but
                // now leads to the other file. A delete by name alone would destroy that one.
                EXPECT_EQ(
                    ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE),
                    0);
            } else if (c.move == Move::RenamedAway) {
                EXPECT_EQ(::rename(target.c_str(), renamed.c_str()), 0);
            } else {
                EXPECT_EQ(::link(target.c_str(), second_name.c_str()), 0);
            }
        };
        start_in_work();
        if (c.moment == Moment::DuringTheOverwrite) {
            host.on_busy = [&](platform::KeyQueue&) { move(); };
        } else {
            files->set_race_hook([&](platform::RaceWindow window, const std::string&) {
                // The hook is told which window it is in, and the other windows are ignored.
                if (window == platform::RaceWindow::BeforeDelete) move();
            });
        }
        type_line("TARGET.DAT");
        host.type_text("Yk");
        EXPECT_EQ(purge(), Ending::Returned);

        ASSERT_TRUE(moved);
        const Frame* notice = find_frame(frames(), 14, 0, c.notice);
        ASSERT_NE(notice, nullptr);
        const std::string then = c.then;
        EXPECT_EQ(notice->text(15, 0, static_cast<int>(then.size())), then);
        if (c.move == Move::GivenASecondName) {
            // The quoted name takes 12 columns, 0 to 11, and has its own attribute; the rest of
            // the 76-character row runs from 12 to 75.
            EXPECT_TRUE(attribute_is(*notice, 14, 0, 11, 0x0F));
            EXPECT_TRUE(attribute_is(*notice, 14, 12, 75, 0x0C));
            EXPECT_TRUE(attribute_is(*notice, 15, 0, 47, 0x0C));
        }
        // Even when the name was deleted the file does not count as purged, because it lives on
        // under its second name.
        EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
        EXPECT_NE(host.record().find("purged 0 files; not purged 1 file: TARGET.DAT ("),
                  std::string::npos)
            << host.record();
        EXPECT_EQ(find_frame(host.paused, 12, 21, "{{{{{{{"), nullptr);

        // After an exchange the other file is found under TARGET.DAT, so this also shows that the
        // delete left that name alone.
        EXPECT_EQ(dir.read_file(std::string("work/") + c.other_at), file_contents(1000, 21))
            << "the other file changed";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "work")) {
            left.push_back(entry.path().filename().string());
        }
        // Directory iteration has no set order, so both lists are sorted before they are compared.
        std::ranges::sort(left);
        if (c.overwritten_at != nullptr) {
            // The overwritten file keeps its length, and each byte is the character '0', not a
            // zero byte.
            EXPECT_EQ(dir.read_file(std::string("work/") + c.overwritten_at),
                      std::string(1000, '0'));
            std::vector<std::string> expected{c.overwritten_at, c.other_at};
            std::ranges::sort(expected);
            EXPECT_EQ(left, expected);
        } else {
            // A hard link leads to the same file, so the overwrite shows through the second name
            // although the first is gone.
            EXPECT_EQ(dir.read_file("outside/SECOND.DAT"), std::string(1000, '0'));
            EXPECT_EQ(left, (std::vector<std::string>{"OTHER.DAT"}));
            // Removed before outside/ is compared with its earlier state, and so that the link
            // call of a later case does not find the name taken.
            std::filesystem::remove(second_name);
        }
        EXPECT_EQ(tree_checksum(dir / "outside"), outside_before);
    }
}

}  // namespace
}  // namespace purge_test
