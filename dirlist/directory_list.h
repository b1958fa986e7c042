#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/program.h"

// The directory list: one 15-byte DirRecord per file of the current
// directory, back to back from offset 0 of the list buffer, ended by a zero
// byte.
namespace dirlist {

// DirRecord layout: base name padded with blanks (0-7), a blank (8),
// extension padded with blanks (9-11), 0Dh, 0Ah or 0Bh (hidden), 00h.
namespace dir_record {
constexpr std::size_t kBytes = 15;
constexpr std::size_t kBaseBytes = 8;
constexpr std::size_t kExtension = 9;
constexpr std::size_t kNameField = 12;
constexpr std::size_t kLineEnd = 12;
constexpr std::size_t kFlags = 13;
constexpr uint8_t kBarFlag = 0x80;     // on byte 0
constexpr uint8_t kMarkedFlag = 0x80;  // on byte 13
constexpr uint8_t kHiddenFlag = 0x01;  // on byte 13
}  // namespace dir_record

// What the zero-filled 65534 bytes of the list buffer hold with the end marker.
constexpr std::size_t kMaxRecords = 4368;
// The NAME.EXT form with its terminating zero.
constexpr std::size_t kNameExtBytes = 13;

using DirRecord = std::span<uint8_t, dir_record::kBytes>;
using ConstDirRecord = std::span<const uint8_t, dir_record::kBytes>;

inline DirRecord record_at(std::span<uint8_t> list_buffer, std::size_t offset) {
    return list_buffer.subspan(offset).first<dir_record::kBytes>();
}
inline bool is_marked(ConstDirRecord record) {
    return (record[dir_record::kFlags] & dir_record::kMarkedFlag) != 0;
}

enum class ScanOutcome { NoFile, OneFile, MoreFiles };

// Appends a DirRecord for every file of the directory at the list offset and
// counts them into the total and hidden counts. Expects the zero-filled list
// buffer and counts of 0 that the main loop leaves; stops at the capacity.
ScanOutcome scan_directory(shell::Program& program);

// Ascending order of the records, unsigned byte by byte over all 15 bytes;
// every flag travels with its record.
void sort_directory(shell::ProgramState& state);

// The file's name, NAME.EXT or NAME, as a zero-terminated string; the blanks
// that fill out a short extension are kept, the bar flag is not.
void name_ext_form(ConstDirRecord record, std::span<char, kNameExtBytes> name);

}  // namespace dirlist
