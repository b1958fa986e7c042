// SPDX-License-Identifier: GPL-3.0-or-later
#include "dirlist/directory_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "tests/support/temp_dir.h"

namespace {

using dirlist::ScanOutcome;
namespace record = dirlist::dir_record;

// A record as bytes, from the name field: "LETTER   TXT" and the flags byte.
std::string record_bytes(std::string_view name_field, uint8_t flags = 0x0A) {
    // Shorter fields are padded with blanks to the field's 12 bytes, longer ones cut: "C" and
    // eight blanks gain three more. The three bytes added below bring the record to 15.
    std::string bytes(name_field);
    bytes.resize(record::kNameField, ' ');
    bytes += '\x0D';
    bytes += static_cast<char>(flags);
    // Added as a char, since appending the literal "\0" would add nothing and leave the record a
    // byte short.
    bytes += '\0';
    return bytes;
}

// The name field of a base name and an extension.
std::string name_field(const std::string& base, const std::string& extension) {
    // "F12" and "DAT" give "F12", six blanks, "DAT" and three blanks, cut to 12 bytes. The base
    // may have at most 9 characters: one more wraps the unsigned count of blanks.
    return (base + std::string(9 - base.size(), ' ') + extension + "   ")
        .substr(0, record::kNameField);
}

// The view has to hold a whole record, since the copy takes kBytes whatever its size. The result
// ends at the first zero byte of the name buffer, so blanks at the end of an extension are kept.
std::string name_ext(std::string_view bytes) {
    std::array<uint8_t, record::kBytes> stored{};
    std::memcpy(stored.data(), bytes.data(), record::kBytes);
    std::array<char, dirlist::kNameExtBytes> name{};
    dirlist::name_ext_form(stored, name);
    return name.data();
}

// klento started on the headless machine in a temporary directory.
class ScanTest : public ::testing::Test {
  protected:
    // Files have to be in the directory before the call, since the scan reads it here. The objects
    // are built in the order in which each takes the one before. A failed start is only an EXPECT,
    // because ASSERT needs a function that returns void.
    ScanOutcome scan() {
        files = std::make_unique<platform::DosFiles>(dir.path().string());
        machine = std::make_unique<platform::Machine>(host, *files, platform::Adapter::Vga, "");
        program = std::make_unique<shell::Program>(*machine);
        EXPECT_TRUE(shell::start_up(*program));
        return dirlist::scan_directory(*program);
    }

    // The index is not checked against total_count, so a test can also look at what lies past the
    // last record.
    std::string record_at(std::size_t index) const {
        const auto* data = program->state.list_buffer.data() + index * record::kBytes;
        return std::string(reinterpret_cast<const char*>(data), record::kBytes);
    }

    // The records in the list, up to the end marker.
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        // Stops at a record whose first byte is zero and does not look at total_count, so the
        // tests check the marker and the count independently.
        for (std::size_t i = 0; program->state.list_buffer[i * record::kBytes] != 0; ++i) {
            out.push_back(record_at(i));
        }
        return out;
    }

    // Members are destroyed from the last to the first: the program goes before the machine it
    // runs on, and the machine before the files and the host it was given.
    test_support::TempDir dir;
    platform::headless::HeadlessHost host;
    std::unique_ptr<platform::DosFiles> files;
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<shell::Program> program;
};

// Directories alone leave the list empty, so the end marker stands in the very first byte.
TEST_F(ScanTest, NoFilesGivesNoFileAndAnEmptyList) {
    dir.make_dir("SUB");
    dir.make_dir("OTHER.DIR");
    EXPECT_EQ(scan(), ScanOutcome::NoFile);
    EXPECT_EQ(program->state.total_count, 0);
    EXPECT_EQ(program->state.hidden_count, 0);
    EXPECT_EQ(program->state.list_buffer[0], 0);
}

// The lower-case host name is stored in capitals, and the directory beside the file does not turn
// the outcome into MoreFiles.
TEST_F(ScanTest, OneFileGivesOneFile) {
    dir.write_file("only.txt", "x");
    dir.make_dir("SUB");
    EXPECT_EQ(scan(), ScanOutcome::OneFile);
    EXPECT_EQ(records(), std::vector<std::string>{record_bytes("ONLY     TXT")});
    EXPECT_EQ(program->state.total_count, 1);
}

TEST_F(ScanTest, RecordsHoldNameFieldAndFlags) {
    dir.write_file("README", "");
    dir.write_file("LETTER.TXT", "a");
    dir.write_file("ABCDEFGH.XYZ", "b");
    dir.write_file("A.B", "c");
    dir.write_file("LOCKED.DAT", "d");
    dir.chmod("LOCKED.DAT", 0444);
    dir.write_file(".hidden", "e");
    dir.make_dir("SUBDIR");

    EXPECT_EQ(scan(), ScanOutcome::MoreFiles);
    std::vector<std::string> listed = records();
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(program->state.total_count, 6);
    EXPECT_EQ(program->state.hidden_count, 1);
    // Six records of 15 bytes fill bytes 0 to 89, so the marker is byte 90.
    EXPECT_EQ(program->state.list_buffer[6 * record::kBytes], 0) << "end marker";

    // The list is in the directory's order, which differs between file systems; sorting makes the
    // comparison independent of it.
    std::sort(listed.begin(), listed.end());
    // Read-only changes nothing; the hidden file carries 0Bh under its alias.
    const std::string hidden = *std::find_if(
        listed.begin(), listed.end(),
        [](const std::string& r) { return static_cast<uint8_t>(r[record::kFlags]) == 0x0B; });
    listed.erase(std::find(listed.begin(), listed.end(), hidden));
    EXPECT_EQ(listed, (std::vector<std::string>{
                          record_bytes("A        B  "),
                          record_bytes("ABCDEFGH XYZ"),
                          record_bytes("LETTER   TXT"),
                          record_bytes("LOCKED   DAT"),
                          record_bytes("README      "),
                      }));
    // Only the end of the record is compared, not the alias. The length 3 is given because a
    // string built from the bare literal would stop before its zero byte.
    EXPECT_EQ(hidden.substr(record::kLineEnd), std::string("\x0D\x0B\0", 3));
}

// The host names of a directory in the order that its reading gives them.
std::vector<std::string> directory_order(const std::filesystem::path& path) {
    // The standard leaves this order open, so it is read from the directory and not assumed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A full list holds the files that the directory gave first, and counts
// those it left out, so that the panel can say how many of how many.
TEST_F(ScanTest, CapacityIsFilledExactlyAndNeverPassed) {
    // A list exactly full, one file too many and three too many. The second and third cases list
    // the same number and differ only in the count kept.
    struct Case {
        int files;
        int listed;
        uint32_t counted;  // the directory's count kept; 0 when all are listed
    } const kCases[] = {{4368, 4368, 0}, {4369, 4368, 4369}, {4371, 4368, 4371}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.files);
        test_support::TempDir many;
        // These names are already capitals and at most eight characters long, as "F4370.DAT", so
        // that name_ext gives back the host's own name for the comparison below.
        for (int i = 0; i < c.files; ++i) many.write_file("F" + std::to_string(i) + ".DAT", "");
        // Built here and not through scan(), because the test has to write into the list buffer
        // between the start and the scan.
        platform::headless::HeadlessHost local_host;
        platform::DosFiles local_files(many.path().string());
        platform::Machine local_machine(local_host, local_files, platform::Adapter::Vga, "");
        shell::Program local(local_machine);
        ASSERT_TRUE(shell::start_up(local));
        // Bytes past the zeroed part, as the list buffer may hold them.
        local.state.list_buffer[65534] = 0xEE;
        local.state.list_buffer[65535] = 0xEE;

        EXPECT_EQ(dirlist::scan_directory(local), ScanOutcome::MoreFiles);
        EXPECT_EQ(local.state.total_count, c.listed);
        EXPECT_EQ(local.state.list_buffer[c.listed * record::kBytes], 0) << "end marker";
        // 4368 records take 65520 bytes. One more would cover bytes 65520 to 65534, and a marker
        // after it byte 65535, so either would replace an EEh.
        EXPECT_EQ(local.state.list_buffer[65534], 0xEE);
        EXPECT_EQ(local.state.list_buffer[65535], 0xEE);
        EXPECT_EQ(local.state.directory_file_count, c.counted);

        // The names left out are the last that the directory gave.
        const std::vector<std::string> order = directory_order(many.path());
        std::vector<std::string> listed;
        for (int i = 0; i < c.listed; ++i) {
            const auto* data = local.state.list_buffer.data() + i * record::kBytes;
            listed.push_back(
                name_ext(std::string(reinterpret_cast<const char*>(data), record::kBytes)));
        }
        // Compared place by place, so the order within the list is checked as well as the choice
        // of files.
        EXPECT_EQ(listed, std::vector<std::string>(order.begin(), order.begin() + c.listed));
    }
}

// The files past a full list are counted from the entries' names and types,
// and by the rule of the search that lists them: hidden files and names that
// need an alias count, directories, links, FIFOs and sockets do not.
TEST_F(ScanTest, TheFilesPastAFullListCountAsTheSearchWouldListThem) {
    // These fill the list by themselves. Which files end up past its end depends on the
    // directory's order, but the total does not.
    for (int i = 0; i < 4368; ++i) dir.write_file("F" + std::to_string(i) + ".DAT", "");
    const char* const counted[] = {".hidden",    ".secret.txt", "Long File Name.text",
                                   "readme.txt", "README.TXT",  "naïve.txt"};
    for (const char* name : counted) dir.write_file(name, "x");
    dir.make_dir("SUB");
    dir.make_dir(".git");
    dir.make_symlink("LINK.TXT", "F0.DAT");
    dir.make_symlink("DANGLING.TXT", "nowhere");
    dir.make_fifo("PIPE");
    dir.make_socket("SOCKET");

    EXPECT_EQ(scan(), ScanOutcome::MoreFiles);
    EXPECT_EQ(program->state.total_count, 4368);
    // 4368 and the six names above: 4374. "readme.txt" and "README.TXT" are two files only where
    // the host's file system tells case apart.
    const uint32_t all = 4368 + std::size(counted);
    EXPECT_EQ(program->state.directory_file_count, all);

    // What a search that asks each file's status returns.
    std::array<uint8_t, platform::dta::kSize> area{};
    uint32_t searched = 0;
    // Both calls are given the same area, so it must stay untouched between them. The loop ends at
    // the first result that is not ok.
    for (bool found = files->find_first("*.*", 0x06, area).ok(); found;
         found = files->find_next(area).ok()) {
        ++searched;
    }
    EXPECT_EQ(searched, all);
}

// A blank extension gives no point, while one partly filled keeps its blanks: "A.B  ". The flags
// byte does not show in the name. The bar flag is bit 80h of the first byte: C2h without it is
// 42h, "B".
TEST(NameExtForm, TurnsRecordsBackIntoNames) {
    struct Case {
        std::string record;
        std::string name;
    } const kCases[] = {
        {record_bytes("README      "), "README"},
        {record_bytes("LETTER   TXT"), "LETTER.TXT"},
        {record_bytes("A        B  "), "A.B  "},
        {record_bytes("AB       CD "), "AB.CD "},
        {record_bytes("ABCDEFGH XYZ"), "ABCDEFGH.XYZ"},
        {record_bytes("ABCDEFGH    "), "ABCDEFGH"},
        {record_bytes("MARKED   TXT", 0x8B), "MARKED.TXT"},
        // The bar flag on the first byte.
        {record_bytes(std::string(1, '\xC2') + "AR      TXT"), "BAR.TXT"},
        {record_bytes(std::string(1, '\xD8') + "        A  "), "X.A  "},
    };
    for (const Case& c : kCases) EXPECT_EQ(name_ext(c.record), c.name) << c.record;
}

// The records of a list, packed back to back, with room as the list buffer has.
struct List {
    // The zeroes behind the last record serve as the end marker.
    explicit List(const std::vector<std::string>& records) : bytes(65536, 0) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::memcpy(bytes.data() + i * record::kBytes, records[i].data(), record::kBytes);
        }
        // records() reads bytes after the sort, so list_buffer has to refer to this storage; with
        // a copy the tests would see the unsorted records.
        state.list_buffer = bytes;
        state.total_count = static_cast<uint16_t>(records.size());
    }
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        // Goes by the count and not by the marker, so a zero byte misplaced by a sort would show
        // up as a wrong record.
        for (std::size_t i = 0; i < state.total_count; ++i) {
            out.emplace_back(reinterpret_cast<const char*>(bytes.data() + i * record::kBytes),
                             record::kBytes);
        }
        return out;
    }
    std::vector<uint8_t> bytes;
    shell::ProgramState state;
};

std::vector<std::string> sorted(const std::vector<std::string>& records) {
    List list(records);
    dirlist::sort_directory(list.state);
    return list.records();
}

// The bubble sort taken one byte position at a time, as the order is defined.
std::vector<std::string> bubble_sorted(std::vector<std::string> records) {
    // After the pass for p the records are in order by their first p + 1 bytes. The next pass
    // relies on this: of two neighbours, the first is never the greater in the bytes before p.
    for (std::size_t p = 0; p < record::kBytes; ++p) {
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            // Written as i + 1 < size, since size - 1 would wrap on an empty list.
            for (std::size_t i = 0; i + 1 < records.size(); ++i) {
                const std::string& a = records[i];
                const std::string& b = records[i + 1];
                bool lower_before = false;
                // A lower earlier byte has already settled the order: with "AB" before "B1", "B"
                // is greater than "1" at position 1, but "A" is below "B" at position 0, so they
                // stay.
                for (std::size_t k = 0; k < p; ++k) {
                    if (static_cast<uint8_t>(a[k]) < static_cast<uint8_t>(b[k]))
                        lower_before = true;
                }
                // Compared as unsigned, since a flags byte such as 8Bh is negative where char is
                // signed. Equal bytes are not exchanged, or the loop would never end.
                if (static_cast<uint8_t>(a[p]) > static_cast<uint8_t>(b[p]) && !lower_before) {
                    std::swap(records[i], records[i + 1]);
                    exchanged = true;
                }
            }
        }
    }
    return records;
}

// The blank (20h) sorts before digits, digits before capitals, and "_" (5Fh) after them, hence A,
// A1, AB, A_.
TEST(DirectorySort, OrdersByPaddedBaseThenExtension) {
    EXPECT_EQ(sorted({record_bytes("B        TXT"), record_bytes("A_       TXT"),
                      record_bytes("AB       TXT"), record_bytes("A1       TXT"),
                      record_bytes("A        TXT")}),
              (std::vector<std::string>{record_bytes("A        TXT"), record_bytes("A1       TXT"),
                                        record_bytes("AB       TXT"), record_bytes("A_       TXT"),
                                        record_bytes("B        TXT")}));
    // The base decides before the extension: at the fifth byte the blank of "FILE" is below the
    // "1" of "FILE1", although "Z" is above "A".
    EXPECT_EQ(
        sorted({record_bytes("FILE1    A  "), record_bytes("FILE     Z  ")}),
        (std::vector<std::string>{record_bytes("FILE     Z  "), record_bytes("FILE1    A  ")}));
}

TEST(DirectorySort, MarksTravelWithTheirRecords) {
    EXPECT_EQ(sorted({record_bytes("C        ", 0x8A), record_bytes("B        ", 0x0B),
                      record_bytes("A        ", 0x8B), record_bytes("D        ", 0x0A)}),
              (std::vector<std::string>{
                  record_bytes("A        ", 0x8B), record_bytes("B        ", 0x0B),
                  record_bytes("C        ", 0x8A), record_bytes("D        ", 0x0A)}));
}

TEST(DirectorySort, GivesTheOrderOfTheBytewiseBubbleSort) {
    // Short names from a small alphabet, so that long common prefixes occur.
    std::mt19937 random(12345);
    // One character below the letters and two above them, so that the byte order and not just the
    // alphabet is tried.
    const std::string alphabet = "AB1_~";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names;
        const int count = static_cast<int>(random() % 40) + 2;
        while (static_cast<int>(names.size()) < count) {
            std::string field(record::kNameField, ' ');
            const int base = static_cast<int>(random() % 8) + 1;
            // At most eight characters, so byte 8 stays blank between the base and the extension.
            for (int i = 0; i < base; ++i) field[i] = alphabet[random() % alphabet.size()];
            const int extension = static_cast<int>(random() % 4);
            for (int i = 0; i < extension; ++i) field[9 + i] = alphabet[random() % alphabet.size()];
            // The shift binds before the "or", so the flags are 0Ah, 0Bh, 8Ah or 8Bh.
            const uint8_t flags = static_cast<uint8_t>(0x0A | (random() % 2) | (random() % 2) << 7);
            const std::string r = record_bytes(field, flags);
            // Only the name field is compared: two records with one name and different flags count
            // as duplicates, as a directory cannot hold the same name twice.
            const bool taken = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                return n.compare(0, record::kNameField, r, 0, record::kNameField) == 0;
            });
            if (!taken) names.push_back(r);
        }
        ASSERT_EQ(sorted(names), bubble_sorted(names)) << "round " << round;
    }
}

TEST(DirectorySort, SortsAFullListInPlace) {
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(dirlist::kMaxRecords); ++i) {
        // 7919 is prime and does not divide 4368, so each number from 0 to 4367 comes up once, in
        // scattered order: 0, 3551, 2734 and so on.
        const int n = (i * 7919) % static_cast<int>(dirlist::kMaxRecords);
        names.push_back(record_bytes(name_field("F" + std::to_string(n), "DAT")));
    }
    List list(names);
    dirlist::sort_directory(list.state);
    std::vector<std::string> expected = names;
    // The whole record can serve as the key, because the names all differ and the bytes after them
    // are the same in each.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::memcmp(a.data(), b.data(), record::kBytes) < 0;
    });
    EXPECT_EQ(list.records(), expected);
    EXPECT_EQ(list.bytes[dirlist::kMaxRecords * record::kBytes], 0) << "end marker untouched";
}

}  // namespace
