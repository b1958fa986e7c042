// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shell/program.h"

// The files a purge command goes through, in the list buffer: the target
// list of a pattern, or the Marked records of the directory list.
namespace purge {

// A file's name as the purge hands it on, zero-terminated.
constexpr std::size_t kTargetNameCapacity = 20;
using TargetName = std::array<char, kTargetNameCapacity + 1>;

// What expand_pattern wrote.
struct PatternList {
    // The offset of the empty entry that ends the list: 0 when nothing matched.
    uint16_t end = 0;
    // Matching files that the list had no room for.
    uint32_t files_left = 0;
};

// Fills the list buffer with the names that the default name matches, each
// zero-terminated, then the empty entry. Stores no name after one that would
// not fit with the empty entry, and counts those left out.
PatternList expand_pattern(shell::Program& program);

// Reads the targets in the order of the purge, from a read position of its
// own: a copy walks them without moving the original.
class TargetReader {
  public:
    enum class Source : uint8_t { PatternList, MarkedRecords };
    TargetReader(const shell::ProgramState& state, Source source);

    // The next file's name; none when none is left.
    std::optional<TargetName> next();
    Source source() const { return m_source; }
    // The offset of the entry or record that next() looks at first.
    uint16_t position() const { return m_position; }

  private:
    std::optional<TargetName> next_pattern_entry();
    std::optional<TargetName> next_marked_record();

    std::span<const uint8_t> m_list;
    Source m_source;
    uint16_t m_position = 0;
};

}  // namespace purge
