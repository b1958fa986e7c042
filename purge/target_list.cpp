// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/target_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "dirlist/directory_list.h"
#include "platform/dos/dos_files.h"
#include "purge/purge_scratch.h"

namespace purge {
namespace {

// Ordinary, read-only, hidden and system files; no directories, no volume label.
constexpr uint8_t kSearchMask =
    platform::file_attribute::kHidden | platform::file_attribute::kSystem;

std::span<uint8_t> zeroed_list(shell::Program& program) {
    return program.state.list_buffer.first(shell::ProgramState::kListBufferZeroed);
}

void take_pattern_entry(shell::Program& program) {
    const std::span<uint8_t> list = zeroed_list(program);
    uint16_t& offset = program.pass.list_offset;
    const char* entry = reinterpret_cast<const char*>(list.data() + offset);
    const std::size_t length = std::strlen(entry);
    assert(length <= shell::ProgramState::kTargetNameCapacity);
    std::memcpy(program.state.target_name.data(), entry, length + 1);
    offset += length + 1;
}

bool next_marked_target(shell::Program& program) {
    const std::span<uint8_t> list = zeroed_list(program);
    uint16_t& offset = program.pass.list_offset;
    while (offset + dirlist::dir_record::kBytes <= list.size() && list[offset] != 0) {
        const dirlist::DirRecord record = dirlist::record_at(list, offset);
        offset += dirlist::dir_record::kBytes;
        if (dirlist::is_marked(record)) {
            dirlist::name_ext_form(
                record, std::span(program.state.target_name).first<dirlist::kNameExtBytes>());
            return true;
        }
    }
    return false;
}

}  // namespace

void expand_pattern(shell::Program& program) {
    const std::span<uint8_t> list = zeroed_list(program);
    platform::DosFiles& files = program.machine.files();
    const std::span<uint8_t> dta = program.machine.default_dta();
    uint16_t& offset = program.pass.list_offset;

    uint32_t& left = purge_scratch(program).files_left;
    offset = 0;
    left = 0;
    if (!files.find_first(program.state.default_name.data(), kSearchMask, dta).ok()) return;
    do {
        const std::string_view name = platform::FoundFile(dta).name();
        const std::size_t bytes = name.size() + 1;
        // The entry and the empty entry after it must stay inside the list;
        // the matches past it are counted, so that the user is told.
        if (offset + bytes + 2 > list.size()) {
            left = 1 + files.count_rest_of_search();
            break;
        }
        std::ranges::copy(name, list.begin() + offset);
        list[offset + name.size()] = 0;
        offset += bytes;
    } while (files.find_next(dta).ok());
    list[offset] = 0;
    list[offset + 1] = 0;
}

bool next_target(shell::Program& program) {
    if (purge_scratch(program).marked_mode) return next_marked_target(program);
    if (program.state.list_buffer[program.pass.list_offset] == 0) return false;
    take_pattern_entry(program);
    return true;
}

}  // namespace purge
