// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "purge/purge_scratch.h"
#include "shell/commands.h"
#include "tests/purge/purge_fixture.h"

namespace purge_test {
namespace {

// Purges real files in a temporary directory and checks what each held when it was closed, whether
// it was deleted, and which notices stood on the screen. A test writes its files, has start()
// build the machine, and queues the whole key sequence before purge() or run_main_loop() consumes
// it. A deleted file has no name to read it by, so inode_of() notes its inode beforehand, and
// at_close is searched with that once the run has ended. watch_closes() must come after start()
// and before the run, or at_close stays empty.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

class PurgeFileTest : public PurgeFixture {
  protected:
    // The bytes that the purge left in the file, as its close found them.
    void expect_purged(ino_t inode, const std::string& expected) {
        // Filled only after purge() or run_main_loop() has ended, so a call before that would find
        // nothing.
        const auto closed = at_close.find(inode);
        ASSERT_NE(closed, at_close.end()) << "never closed";
        EXPECT_EQ(closed->second.contents, expected);
        // No name leads to the inode any more; its bytes could still be read because the file was
        // held past its deletion.
        EXPECT_EQ(closed->second.links, 0u) << "deleted";
    }
};

TEST_F(PurgeFileTest, EveryByteBecomesTheOverwriteCharacterBeforeTheDelete) {
    // Sizes on both sides of a block's edge: nothing, a lone byte, one short of a block, exactly
    // one, one over, two full blocks, and three with a tail of 5 bytes.
    const std::size_t kSizes[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 3 * kBlock + 5};
    std::vector<ino_t> held;
    for (std::size_t size : kSizes) {
        const std::string name = "S" + std::to_string(size) + ".BIN";
        dir.write_file(name, file_contents(size, static_cast<unsigned>(size)));
        // Must be taken before the purge, while the name still leads to the inode.
        held.push_back(inode_of(dir / name));
    }
    dir.write_file("KEEP.DAT", file_contents(500, 2));
    start();
    watch_closes();
    // Lower case on purpose: the pattern must still match the upper-case names, while KEEP.DAT
    // falls outside it.
    type_line("s*.bin");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);

    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        SCOPED_TRACE(kSizes[i]);
        // For size 0 the expected string is empty, so that case shows only that the file was
        // closed and deleted.
        expect_purged(held[i], std::string(kSizes[i], '0'));
    }
    EXPECT_EQ(dir.read_file("KEEP.DAT"), file_contents(500, 2));
    EXPECT_FALSE(program->state.file_open);
    EXPECT_EQ(screen_now().text(12, 21, 38), "{{{{{{{ File/s has been Purged }}}}}}}");
}

TEST_F(PurgeFileTest, OverwriteCharacterSetByOIsWhatFillsTheFile) {
    struct Case {
        const char* name;
        char overwrite;
    } const kCases[] = {{"BLANK.BIN", ' '}, {"LETTER.BIN", 'x'}, {"BLOCK.BIN", '\xDB'}};
    std::vector<ino_t> held;
    std::size_t offered = 0;  // the last name stands pre-filled at the prompt
    for (const Case& c : kCases) {
        dir.write_file(c.name, file_contents(3 * kBlock + 5));
        held.push_back(inode_of(dir / c.name));
        host.type_text("O");
        // Where char is signed, 0xDB is held as -37; the cast turns it back into the byte 219.
        host.type(platform::Keystroke{static_cast<uint8_t>(c.overwrite), 0x39});
        host.type(kEnter);
        host.type_text("P");
        // Erases the name left from the round before: no backspace in the first round, 9 for
        // BLANK.BIN in the second, 10 for LETTER.BIN in the third.
        for (; offered > 0; --offered) host.type(kBackspace);
        type_line(c.name);
        offered = std::strlen(c.name);
        host.type_text("Y");
    }
    // Ends the main loop once all three rounds of O and P are done.
    host.type_text("X");
    start();
    watch_closes();
    run_main_loop({{'O', shell::set_overwrite_character}});

    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        expect_purged(held[i], std::string(3 * kBlock + 5, kCases[i].overwrite));
    }
}

TEST_F(PurgeFileTest, ReadOnlyFileGetsTheAccessDeniedNoticeAndStays) {
    dir.write_file("LOCKED.DAT", file_contents(40000));
    dir.chmod("LOCKED.DAT", 0444);
    start();
    type_line("LOCKED.DAT");
    host.type_text("Y");
    host.type_text("k");  // the any-key prompt
    // A refusal is no abort: the command shows its notice and returns normally.
    EXPECT_EQ(purge(), Ending::Returned);

    // Also when the tests run as root, who could write it.
    EXPECT_EQ(dir.read_file("LOCKED.DAT"), file_contents(40000));
    EXPECT_EQ(std::filesystem::status(dir / "LOCKED.DAT").permissions(),
              std::filesystem::perms(0444));
    EXPECT_EQ(purge::purge_scratch(*program).purged_count, 0u);
    EXPECT_FALSE(program->state.file_open);

    const Frame& notice = frames().back();
    EXPECT_EQ(notice.text(2, 0, 44), "\"LOCKED.DAT\" File Access Denied (Read Only) ");
    // Ten letters and two quotes fill columns 0 to 11; the message takes over at column 12 in its
    // own attribute.
    EXPECT_TRUE(attribute_is(notice, 2, 0, 11, 0x0F));
    EXPECT_TRUE(attribute_is(notice, 2, 12, 43, 0x0C));
    EXPECT_EQ(notice.text(2, 44, 14), " PRESS ANY KEY");
    EXPECT_TRUE(attribute_is(notice, 0, 0, 79, 0x0F))
        << "cleared in the standby screen's attribute";
    // This text waits for no key, so it is looked for among the screens kept during pauses, not in
    // frames().
    const Frame* proceeding =
        find_frame(host.paused, 0, 0, "Proceeding with the next File/s (If)....");
    ASSERT_NE(proceeding, nullptr);
    EXPECT_TRUE(attribute_is(*proceeding, 0, 0, 39, 0x07));
    EXPECT_TRUE(attribute_is(*proceeding, 1, 0, 79, 0x00));

    // Nothing written: the screen is cleared and no completion notice follows.
    const Frame end = screen_now();
    EXPECT_EQ(end.text(12), std::string(80, ' '));
    EXPECT_TRUE(attribute_is(end, 12, 0, 79, 0x07));
}

TEST_F(PurgeFileTest, RefusedTargetIsSkippedAndTheNextOnePurged) {
    dir.write_file("A.DAT", file_contents(10));
    dir.chmod("A.DAT", 0444);
    dir.write_file("B.DAT", file_contents(10, 3));
    dir.write_file("C.DAT", file_contents(10, 4));
    dir.chmod("C.DAT", 0444);
    start();
    type_line("*.dat");
    host.type_text("Y");
    // One key for each refusal, A.DAT and C.DAT.
    host.type_text("kk");
    EXPECT_EQ(purge(), Ending::Returned);

    EXPECT_EQ(dir.read_file("A.DAT"), file_contents(10));
    EXPECT_EQ(dir.read_file("C.DAT"), file_contents(10, 4));
    EXPECT_FALSE(std::filesystem::exists(dir / "B.DAT"));
    // The second notice is cleared in the attribute the first one left.
    const Frame& second = frames().back();
    EXPECT_EQ(second.character(2, 0), '"');
    EXPECT_TRUE(attribute_is(second, 0, 0, 79, 0x07));
    EXPECT_EQ(screen_now().text(12, 21, 38), "{{{{{{{ File/s has been Purged }}}}}}}");
}

TEST_F(PurgeFileTest, AllFilesPatternTakesHiddenFilesAndLeavesReadOnlyOnes) {
    dir.write_file(".hidden", file_contents(10));
    dir.write_file("plain.txt", file_contents(10));
    // Has no dot, yet "*.*" must select it: its notice, checked at the end, shows that it was a
    // target.
    dir.write_file("LOCKED", file_contents(10, 5));
    dir.chmod("LOCKED", 0444);
    // A directory in the same place must survive the pattern.
    dir.make_dir("SUB");
    start();
    type_line("*.*");
    host.type_text("Yk");
    EXPECT_EQ(purge(), Ending::Returned);

    EXPECT_FALSE(std::filesystem::exists(dir / ".hidden"));
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.txt"));
    EXPECT_EQ(dir.read_file("LOCKED"), file_contents(10, 5));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "SUB"));
    EXPECT_NE(find_frame(frames(), 2, 0, "\"LOCKED\" File Access Denied"), nullptr);
}

TEST_F(PurgeFileTest, CompletionNoticeStandsForTwoPausesWithTheCursorParked) {
    // With no byte to overwrite, the file still goes through to the completion notice.
    dir.write_file("EMPTY.TXT", "");
    start();
    type_line("EMPTY.TXT");
    host.type_text("y");
    EXPECT_EQ(purge(), Ending::Returned);

    const Frame* standby = find_frame(host.paused, 12, 30, "STANDBY PLEASE......");
    ASSERT_NE(standby, nullptr);
    EXPECT_TRUE(attribute_is(*standby, 12, 30, 49, 0x0F));
    // The text begins at column 30 and is 20 characters long, so the cursor stands right behind it
    // at column 50.
    EXPECT_EQ(standby->cursor, (platform::CursorPosition{12, 50}));
    EXPECT_TRUE(standby->cursor_visible);

    // Must point into host.paused itself, since its distance from the start is the index into
    // paused_reads below.
    const Frame* done = find_frame(host.paused, 12, 21, "{{{{{{{ File/s has been Purged }}}}}}}");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(attribute_is(*done, 12, 21, 58, 0x0F));
    EXPECT_TRUE(attribute_is(*done, 0, 0, 79, 0x07));
    EXPECT_FALSE(done->cursor_visible);
    // Two pauses of 10 ticks, one tick a read.
    EXPECT_GE(host.paused_reads[done - host.paused.data()], 2 * 11);
    // A pause of 10 ticks takes 11 reads, the first giving the tick it starts from. Two pauses
    // make 22, and a third would reach 33, so 22 to 32 reads pass.
    EXPECT_LT(host.paused_reads[done - host.paused.data()], 3 * 11);
}

}  // namespace
}  // namespace purge_test
