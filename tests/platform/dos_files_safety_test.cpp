// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/platform/dos_files_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_checksum.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;
using test_support::tree_checksum;
using test_support::TreeChecksum;

// The DOS directory "work" among things that must never be touched through
// it: files outside it, links out of it, a FIFO, a socket, a device, a
// subdirectory with files of the same names.
class DosFilesSafety : public ::testing::Test {
  protected:
    // Most entries in "work" are traps beside two plain files and a subdirectory. The outside
    // files have known contents, so a read or write that strays can be recognised.
    void SetUp() override {
        m_root.make_dir("outside");
        m_root.write_file("outside/secret.txt", "secret");
        m_root.make_dir("outside/dir");
        m_root.write_file("outside/dir/inner.txt", "inner");
        m_root.make_dir("work");
        m_root.write_file("work/keep.txt", "keep");
        m_root.write_file("work/longname.txt", "long");
        m_root.make_symlink("work/link.txt", "../outside/secret.txt");
        // Sorts before keep.txt: were links named, it would take the file's name.
        m_root.make_symlink("work/KEEP.TXT", "../outside/secret.txt");
        // The same target as link.txt but by an absolute path, so that both forms of link are
        // covered.
        m_root.make_symlink("work/abslink.txt", (m_root / "outside/secret.txt").string());
        m_root.make_symlink("work/linkdir", "../outside/dir");
        m_root.make_symlink("work/dangling.txt", "../outside/none.txt");
        m_root.make_fifo("work/pipe.txt");
        m_root.make_socket("work/sock.txt");
        // Only where device nodes may be made (root outside a restricted container).
        ::mknod((m_root / "work/null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3));
        m_root.make_dir("work/sub");
        m_root.write_file("work/sub/x.txt", "x");
        m_root.write_file("work/sub/keep.txt", "sub keep");
        // Built here and not with the fixture, because "work" has to exist before it can be given
        // to DosFiles.
        m_files.emplace((m_root / "work").string());
        // Taken last, when the whole tree stands, or the setup itself would count as a change.
        m_before = tree_checksum(m_root.path());
    }
    std::vector<std::string> names(std::string_view pattern = "*.*", uint8_t mask = 0x16) {
        return sorted_names(find_all(*m_files, pattern, mask));
    }
    // Compares the whole tree, "outside" included, so damage done through a link shows up too.
    void expect_untouched() { EXPECT_EQ(tree_checksum(m_root.path()), m_before); }

    test_support::TempDir m_root;
    std::optional<DosFiles> m_files;
    // The state the tree should still have. A test that changes the tree itself has to take it
    // again before calling expect_untouched.
    TreeChecksum m_before;
};

// The links, the FIFO, the socket and the device are left out of the listing even though the mask
// lets hidden, system and directory entries through.
TEST_F(DosFilesSafety, ShowsOnlyRegularFilesAndDirectories) {
    EXPECT_EQ(names(), (Strings{"KEEP.TXT", "LONGNAME.TXT", "SUB"}));
    const DosResult<uint16_t> handle = m_files->open("KEEP.TXT", open_mode::kReadOnly);
    ASSERT_TRUE(handle.ok());
    std::array<uint8_t, 16> buffer{};
    const DosResult<uint16_t> got = m_files->read(handle.value(), buffer);
    // Two host names match KEEP.TXT. Getting "keep" and not "secret" shows that the regular file
    // was opened and not the link of that name.
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got.value_or(0)), "keep");
    EXPECT_TRUE(m_files->close(handle.value()).ok());
    expect_untouched();
}

TEST_F(DosFilesSafety, OpensAndDeletesNothingButARegularFile) {
    // The search runs first, so that a listed entry such as SUB is refused for what it is and not
    // for want of a search.
    ASSERT_FALSE(names().empty());
    // X.TXT exists only inside "sub", so finding it would mean looking below the directory.
    // NULL.TXT must fail whether or not the device node could be made, since a name that is absent
    // is refused as well.
    for (const char* name : {"LINK.TXT", "ABSLINK.TXT", "LINKDIR", "DANGLING.TXT", "PIPE.TXT",
                             "SOCK.TXT", "NULL.TXT", "SUB", "X.TXT"}) {
        EXPECT_FALSE(m_files->open(name, open_mode::kReadWriteDenyNone).ok()) << name;
        EXPECT_FALSE(m_files->open(name, 0x01).ok()) << name << " write only";
        EXPECT_FALSE(m_files->remove(name).ok()) << name;
    }
    // Reading may go through a link to a regular file (a document linked in), nothing else.
    for (const char* name :
         {"LINKDIR", "DANGLING.TXT", "PIPE.TXT", "SOCK.TXT", "NULL.TXT", "SUB", "X.TXT"}) {
        EXPECT_FALSE(m_files->open(name, open_mode::kReadOnly).ok()) << name;
    }
    // The lower case spelling has to reach the same link.
    for (const char* name : {"LINK.TXT", "link.txt", "ABSLINK.TXT"}) {
        const DosResult<uint16_t> handle = m_files->open(name, open_mode::kReadOnly);
        ASSERT_TRUE(handle.ok()) << name;
        std::array<uint8_t, 16> buffer{};
        const DosResult<uint16_t> got = m_files->read(handle.value(), buffer);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got.value_or(0)), "secret");
        // The handle leads to a file outside "work", so this refusal is what keeps the secret from
        // being overwritten through it.
        EXPECT_FALSE(m_files->write(handle.value(), std::span<const uint8_t>(buffer)).ok());
        EXPECT_TRUE(m_files->close(handle.value()).ok());
    }
    expect_untouched();
}

// LONGNAME1.TXT has nine characters before the dot. Cut to eight it would become LONGNAME.TXT, a
// real file, and a delete would hit the wrong one. KEEP.TXTX does the same with its extension.
TEST_F(DosFilesSafety, PatternsThatNameAnotherPlaceOrACutNameMatchNothing) {
    const char* kPatterns[] = {
        "SUB/X.TXT",  "SUB\\X.TXT",     "SUB\\*.*",
        "C:KEEP.TXT", "C:*.*",          "..",
        "..\\*.*",    "../outside/*.*", "..\\OUTSIDE\\SECRET.TXT",
        "/*.*",       "LONGNAME1.TXT",  "LONGNAMES.*",
        "KEEP.TXTX",  "KEEP.TXT.",      "*.TXT/",
    };
    std::array<uint8_t, dta::kSize> area{};
    for (const char* pattern : kPatterns) {
        // A search under way must not go on after a refused pattern.
        ASSERT_TRUE(m_files->find_first("*.*", 0x16, area).ok());
        const DosStatus status = m_files->find_first(pattern, 0x06, area);
        EXPECT_TRUE(status.error == DosError::NoMoreFiles || status.error == DosError::PathNotFound)
            << pattern;
        // If the refused pattern had left the earlier "*.*" search in place, this call would
        // return that search's next entry.
        EXPECT_EQ(m_files->find_next(area).error, DosError::NoMoreFiles) << pattern;
        // The same texts are tried as plain names, because open and remove have to refuse them
        // without help from the search.
        EXPECT_FALSE(m_files->open(pattern, open_mode::kReadWriteDenyNone).ok()) << pattern;
        EXPECT_FALSE(m_files->remove(pattern).ok()) << pattern;
    }
    expect_untouched();
}

// The search ties the name to the file it saw. Each case then changes what stands under the name,
// and both writing and deleting have to notice. The last case keeps the same file and just takes
// away its write permission.
TEST_F(DosFilesSafety, AFileSwappedInUnderAListedNameIsNeitherOpenedForWritingNorDeleted) {
    const std::filesystem::path victim = m_root / "work/victim.txt";
    struct Case {
        const char* what;
        std::function<void()> swap;
    } kCases[] = {
        {"another file renamed over it",
         [&] {
             m_root.write_file("work/other.txt", "other");
             std::filesystem::rename(m_root / "work/other.txt", victim);
         }},
        {"deleted and made again",
         [&] {
             // Name and contents are the same as before, so comparing those would not reveal the
             // swap.
             std::filesystem::remove(victim);
             m_root.write_file("work/victim.txt", "victim");
         }},
        {"a link to a file outside",
         [&] {
             std::filesystem::remove(victim);
             m_root.make_symlink("work/victim.txt", "../outside/secret.txt");
         }},
        {"a FIFO",
         [&] {
             std::filesystem::remove(victim);
             m_root.make_fifo("work/victim.txt");
         }},
        {"a directory",
         [&] {
             std::filesystem::remove(victim);
             m_root.make_dir("work/victim.txt");
         }},
        {"made read-only", [&] { m_root.chmod("work/victim.txt", 0444); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a link, a FIFO or a directory here, and remove_all clears
        // each of them without following the link.
        std::filesystem::remove_all(victim);
        m_root.write_file("work/victim.txt", "victim");
        // The listing has to come before the swap, since it is what makes the original file the
        // known one.
        ASSERT_EQ(names("V*.*"), Strings{"VICTIM.TXT"});
        c.swap();
        // Taken after the swap, so that just the changes made by the calls below count.
        const TreeChecksum swapped = tree_checksum(m_root.path());
        EXPECT_EQ(m_files->open("VICTIM.TXT", open_mode::kReadWriteDenyNone).error(),
                  DosError::AccessDenied);
        EXPECT_EQ(m_files->remove("VICTIM.TXT").error, DosError::AccessDenied);
        // A read never hangs, whatever is there now.
        const DosResult<uint16_t> reader = m_files->open("VICTIM.TXT", open_mode::kReadOnly);
        // Whether the read is allowed depends on what stands there now, so no result is demanded.
        // A handle that was given still has to be closed.
        if (reader.ok()) {
            EXPECT_TRUE(m_files->close(reader.value()).ok());
        }
        EXPECT_EQ(tree_checksum(m_root.path()), swapped);
    }
}

TEST_F(DosFilesSafety, OnlyNamesThatASearchReturnedAreOpenedForWritingOrDeleted) {
    EXPECT_EQ(m_files->open("KEEP.TXT", open_mode::kReadWriteDenyNone).error(),
              DosError::AccessDenied)
        << "before any search";
    EXPECT_EQ(m_files->remove("KEEP.TXT").error, DosError::AccessDenied);
    const DosResult<uint16_t> reader = m_files->open("KEEP.TXT", open_mode::kReadOnly);
    ASSERT_TRUE(reader.ok()) << "reading needs no search";
    EXPECT_TRUE(m_files->close(reader.value()).ok());

    // This search returns one name, which must not open the way to other files in the same
    // directory.
    ASSERT_EQ(names("L*.*"), Strings{"LONGNAME.TXT"});
    EXPECT_EQ(m_files->remove("KEEP.TXT").error, DosError::AccessDenied) << "not returned by it";
    expect_untouched();

    m_root.write_file("work/.hid", "hidden");
    // The new file is the test's own change, so the expected state is taken again.
    m_before = tree_checksum(m_root.path());
    // With mask 0x00 the search gives plain files: the hidden file and the directory SUB are both
    // missing.
    ASSERT_EQ(names("*.*", 0x00), (Strings{"KEEP.TXT", "LONGNAME.TXT"}));
    EXPECT_EQ(m_files->remove("HID~1").error, DosError::AccessDenied) << "hidden from that search";
    expect_untouched();
    // Mask 0x02 adds hidden files. The same name that was refused a moment ago may now be deleted,
    // and the listing is what made the difference.
    ASSERT_EQ(names("H*.*", 0x02), Strings{"HID~1"});
    EXPECT_TRUE(m_files->remove("HID~1").ok());
    EXPECT_FALSE(std::filesystem::exists(m_root / "work/.hid"));
}

// None of these modes has a write bit for anyone. Root could open such files all the same, so the
// refusal must come from the mode itself and not from the system's permission check.
TEST_F(DosFilesSafety, AReadOnlyFileIsNeverChangedWhoeverRunsTheProgram) {
    for (mode_t mode : {0444, 0555, 0044}) {
        SCOPED_TRACE(mode);
        m_root.write_file("work/ro.txt", "read only");
        m_root.chmod("work/ro.txt", mode);
        m_before = tree_checksum(m_root.path());
        const std::vector<Found> all = find_all(*m_files, "RO.TXT", 0x06);
        ASSERT_EQ(all.size(), 1u);
        // 0x20 is the archive bit and 0x01 the read-only bit.
        EXPECT_EQ(all[0].attribute, 0x21);
        // The three codes that ask for writing: write only, read and write, and read and write
        // with a sharing mode.
        for (uint8_t access : {0x01, 0x02, 0x42}) {
            EXPECT_EQ(m_files->open("RO.TXT", access).error(), DosError::AccessDenied)
                << "access " << int{access} << (geteuid() == 0 ? " as root" : "");
        }
        EXPECT_EQ(m_files->remove("RO.TXT").error, DosError::AccessDenied);
        expect_untouched();
        // Without the write bit, the next round's write_file would fail for a user other than
        // root.
        m_root.chmod("work/ro.txt", 0644);
    }
}

TEST_F(DosFilesSafety, PurgingAListedFileTouchesNothingElse) {
    ASSERT_EQ(names(), (Strings{"KEEP.TXT", "LONGNAME.TXT", "SUB"}));
    const DosResult<uint16_t> handle = m_files->open("KEEP.TXT", open_mode::kReadWriteDenyNone);
    ASSERT_TRUE(handle.ok());
    const std::array<uint8_t, 4> zeros = {'0', '0', '0', '0'};
    // The four bytes cover the whole of "keep", so none of the old text is left when the file is
    // read back.
    EXPECT_EQ(m_files->write(handle.value(), zeros).value(), 4u);
    EXPECT_TRUE(m_files->commit(handle.value()).ok());
    EXPECT_TRUE(m_files->close(handle.value()).ok());
    EXPECT_EQ(m_root.read_file("work/keep.txt"), "0000");
    EXPECT_TRUE(m_files->remove("KEEP.TXT").ok());
    // The link work/KEEP.TXT is still there, but it does not stand in for the deleted file. The
    // name now counts as not found, not as refused.
    EXPECT_EQ(m_files->remove("KEEP.TXT").error, DosError::FileNotFound);

    TreeChecksum after = tree_checksum(m_root.path());
    // The deleted file and its directory are expected to differ, so they are dropped from both
    // sides. What remains has to be equal entry by entry.
    for (TreeChecksum* tree : {&m_before, &after}) {
        tree->erase("work/keep.txt");
        tree->erase("work");  // its modification time
    }
    EXPECT_EQ(after, m_before);
    // The file of the same name one level down must not have been mistaken for the purged one.
    EXPECT_EQ(m_root.read_file("work/sub/keep.txt"), "sub keep");
}

}  // namespace
}  // namespace platform
