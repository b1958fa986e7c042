// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/target_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "dirlist/directory_list.h"
#include "platform/dos/dos_files.h"

namespace purge {
namespace {

// Ordinary, read-only, hidden and system files; no directories, no volume label.
constexpr uint8_t kSearchMask =
    platform::file_attribute::kHidden | platform::file_attribute::kSystem;

std::span<uint8_t> zeroed_list(std::span<uint8_t> list_buffer) {
    return list_buffer.first(shell::ProgramState::kListBufferZeroed);
}

// Appends zero-terminated names from offset 0 on, always leaving room for
// the empty entry after them.
class PatternListWriter {
  public:
    explicit PatternListWriter(std::span<uint8_t> list) : m_list(list) {}

    // False, with nothing written, when the name does not fit.
    bool append(std::string_view name) {
        const std::size_t bytes = name.size() + 1;
        if (m_end + bytes + 2 > m_list.size()) return false;
        std::ranges::copy(name, m_list.begin() + m_end);
        m_list[m_end + name.size()] = 0;
        m_end += bytes;
        return true;
    }
    // Writes the empty entry (two zero bytes) and gives its offset.
    uint16_t finish() {
        m_list[m_end] = 0;
        m_list[m_end + 1] = 0;
        return static_cast<uint16_t>(m_end);
    }

  private:
    std::span<uint8_t> m_list;
    std::size_t m_end = 0;
};

}  // namespace

PatternList expand_pattern(shell::Program& program) {
    platform::DosFiles& files = program.machine.files();
    const std::span<uint8_t> dta = program.machine.default_dta();
    PatternListWriter writer(zeroed_list(program.state.list_buffer));
    PatternList written;
    if (!files.find_first(program.state.default_name.data(), kSearchMask, dta).ok()) {
        return written;
    }
    do {
        // The matches past a name that does not fit are counted, so that the
        // user is told.
        if (!writer.append(platform::FoundFile(dta).name())) {
            written.files_left = 1 + files.count_rest_of_search();
            break;
        }
    } while (files.find_next(dta).ok());
    written.end = writer.finish();
    return written;
}

TargetReader::TargetReader(const shell::ProgramState& state, Source source)
    : m_list(zeroed_list(state.list_buffer)), m_source(source) {}

std::optional<TargetName> TargetReader::next() {
    return m_source == Source::MarkedRecords ? next_marked_record() : next_pattern_entry();
}

std::optional<TargetName> TargetReader::next_pattern_entry() {
    if (m_list[m_position] == 0) return std::nullopt;
    const char* entry = reinterpret_cast<const char*>(m_list.data() + m_position);
    const std::size_t length = std::strlen(entry);
    assert(length <= kTargetNameCapacity);
    TargetName name{};
    std::memcpy(name.data(), entry, length + 1);
    m_position += length + 1;
    return name;
}

std::optional<TargetName> TargetReader::next_marked_record() {
    while (m_position + dirlist::dir_record::kBytes <= m_list.size() && m_list[m_position] != 0) {
        const dirlist::ConstDirRecord record = dirlist::record_at(m_list, m_position);
        m_position += dirlist::dir_record::kBytes;
        if (dirlist::is_marked(record)) {
            TargetName name{};
            dirlist::name_ext_form(record, std::span(name).first<dirlist::kNameExtBytes>());
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace purge
