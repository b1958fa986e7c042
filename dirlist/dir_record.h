// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The DirRecord: one file of the directory list, 15 bytes.
//   0-7   base name, padded with blanks; bit 7 of byte 0 is the bar flag
//   8     a blank
//   9-11  extension, padded with blanks
//   12    0Dh
//   13    0Ah, or 0Bh for a hidden file; bit 7 is the Marked flag
//   14    00h
// Names are ASCII upper case, so bit 7 of byte 0 is free for the bar flag.
namespace dirlist {

namespace dir_record {
constexpr std::size_t kBytes = 15;
constexpr std::size_t kBaseBytes = 8;
constexpr std::size_t kExtension = 9;
constexpr std::size_t kNameField = 12;
constexpr std::size_t kLineEnd = 12;
constexpr std::size_t kFlags = 13;
constexpr std::size_t kLast = 14;
constexpr uint8_t kBarFlag = 0x80;     // on byte 0
constexpr uint8_t kMarkedFlag = 0x80;  // on byte kFlags
constexpr uint8_t kHiddenFlag = 0x01;  // on byte kFlags
constexpr uint8_t kLineEndByte = 0x0D;
constexpr uint8_t kPlainFlags = 0x0A;
constexpr uint8_t kHiddenFlags = kPlainFlags | kHiddenFlag;
}  // namespace dir_record

using DirRecord = std::span<uint8_t, dir_record::kBytes>;
using ConstDirRecord = std::span<const uint8_t, dir_record::kBytes>;

inline DirRecord record_at(std::span<uint8_t> list_buffer, std::size_t offset) {
    return list_buffer.subspan(offset).first<dir_record::kBytes>();
}
inline ConstDirRecord record_at(std::span<const uint8_t> list_buffer, std::size_t offset) {
    return list_buffer.subspan(offset).first<dir_record::kBytes>();
}

// The end marker stands where a record's first byte would be 00h.
inline bool is_end_marker(std::span<const uint8_t> list_buffer, std::size_t offset) {
    return list_buffer[offset] == 0;
}

// Character i (0-11) of the name field, without the bar flag.
inline uint8_t name_character(ConstDirRecord record, std::size_t i) {
    return i == 0 ? static_cast<uint8_t>(record[0] & ~dir_record::kBarFlag) : record[i];
}

inline bool has_bar_flag(ConstDirRecord record) {
    return (record[0] & dir_record::kBarFlag) != 0;
}
inline void set_bar_flag(DirRecord record) {
    record[0] |= dir_record::kBarFlag;
}
inline void clear_bar_flag(DirRecord record) {
    record[0] &= static_cast<uint8_t>(~dir_record::kBarFlag);
}

inline bool is_marked(ConstDirRecord record) {
    return (record[dir_record::kFlags] & dir_record::kMarkedFlag) != 0;
}
inline void set_marked(DirRecord record) {
    record[dir_record::kFlags] |= dir_record::kMarkedFlag;
}
inline void clear_marked(DirRecord record) {
    record[dir_record::kFlags] &= static_cast<uint8_t>(~dir_record::kMarkedFlag);
}

inline bool is_hidden(ConstDirRecord record) {
    return (record[dir_record::kFlags] & dir_record::kHiddenFlag) != 0;
}

}  // namespace dirlist
