// SPDX-License-Identifier: GPL-3.0-or-later
#include "dirlist/directory_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/dos/dos_files.h"

namespace dirlist {
namespace {

using namespace dir_record;

// Ordinary, hidden and system files; no directories, no volume label.
constexpr uint8_t kSearchMask =
    platform::file_attribute::kHidden | platform::file_attribute::kSystem;

// Writes the record at the scan's write position and moves it on.
void append_record(shell::ProgramState& state, uint16_t& end, std::span<const uint8_t> dta) {
    DirRecord record = record_at(state.list_buffer, end);
    std::fill_n(record.begin(), kNameField, ' ');
    const platform::FoundFile found(dta);
    std::size_t position = 0;
    for (const char c : found.name()) {
        if (c == '.') {
            position = kExtension;
            continue;
        }
        // The file layer hands out 8.3 names only.
        assert(position < kNameField && position != kBaseBytes);
        record[position++] = static_cast<uint8_t>(c);
    }
    const bool hidden = (found.attribute() & platform::file_attribute::kHidden) != 0;
    record[kLineEnd] = kLineEndByte;
    record[kFlags] = hidden ? kHiddenFlags : kPlainFlags;
    record[kLast] = 0x00;

    end += kBytes;
    ++state.total_count;
    if (hidden) ++state.hidden_count;
}

// Room for one more record and the end marker in the zero-filled part.
bool room_for_record(uint16_t end) {
    return end + kBytes + 1 <= shell::ProgramState::kListBufferZeroed;
}

uint8_t* record_pointer(shell::ProgramState& state, std::size_t index) {
    return state.list_buffer.data() + index * kBytes;
}

bool record_less(shell::ProgramState& state, std::size_t a, std::size_t b) {
    return std::memcmp(record_pointer(state, a), record_pointer(state, b), kBytes) < 0;
}

void swap_records(shell::ProgramState& state, std::size_t a, std::size_t b) {
    std::swap_ranges(record_pointer(state, a), record_pointer(state, a) + kBytes,
                     record_pointer(state, b));
}

// Heap sort: in place and O(n log n), with no memory beyond the list.
void sift_down(shell::ProgramState& state, std::size_t root, std::size_t count) {
    for (;;) {
        std::size_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && record_less(state, child, child + 1)) ++child;
        if (!record_less(state, root, child)) return;
        swap_records(state, root, child);
        root = child;
    }
}

}  // namespace

ScanOutcome scan_directory(shell::Program& program) {
    shell::ProgramState& state = program.state;
    platform::DosFiles& files = program.machine.files();
    std::span<uint8_t> dta = program.machine.default_dta();

    uint16_t end = 0;
    if (!files.find_first("*.*", kSearchMask, dta).ok()) return ScanOutcome::NoFile;
    append_record(state, end, dta);
    if (!files.find_next(dta).ok()) return ScanOutcome::OneFile;
    do {
        append_record(state, end, dta);
    } while (room_for_record(end) && files.find_next(dta).ok());
    if (!room_for_record(end)) {
        // The files past the list are counted, so that the panel can say how
        // many were left out; from the entries' names and types, as the
        // purge counts the matches past its list, since a status for each
        // would cost more than the listed part of the search.
        const uint32_t rest = files.count_rest_of_search();
        if (rest != 0) state.directory_file_count = state.total_count + rest;
    }
    return ScanOutcome::MoreFiles;
}

void sort_directory(shell::ProgramState& state) {
    const std::size_t count = state.total_count;
    for (std::size_t root = count / 2; root-- > 0;) sift_down(state, root, count);
    for (std::size_t end = count; end-- > 1;) {
        swap_records(state, 0, end);
        sift_down(state, 0, end);
    }
}

void name_ext_form(ConstDirRecord record, std::span<char, kNameExtBytes> name) {
    std::size_t out = 0;
    std::size_t in = 0;
    for (; in < kNameField && name_character(record, in) != ' '; ++in) {
        name[out++] = static_cast<char>(name_character(record, in));
    }
    while (in < kNameField && record[in] == ' ') ++in;
    if (in < kNameField) {
        name[out++] = '.';
        for (; in < kLineEnd; ++in) name[out++] = static_cast<char>(record[in]);
    }
    name[out] = '\0';
}

}  // namespace dirlist
