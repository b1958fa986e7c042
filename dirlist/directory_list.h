// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dirlist/dir_record.h"
#include "shell/program.h"

// The directory list: one 15-byte DirRecord per file of the current
// directory, back to back from offset 0 of the list buffer, ended by a zero
// byte.
namespace dirlist {

// What the zero-filled 65534 bytes of the list buffer hold with the end marker.
constexpr std::size_t kMaxRecords = 4368;
// The NAME.EXT form with its terminating zero.
constexpr std::size_t kNameExtBytes = 13;

enum class ScanOutcome { NoFile, OneFile, MoreFiles };

// Writes a DirRecord for every file of the directory, from offset 0 on, and
// counts them into the total and hidden counts. Expects the zero-filled list
// buffer and counts of 0 that the main loop leaves; stops at the capacity,
// and then notes in the program state how many files the directory holds
// when some were left out.
ScanOutcome scan_directory(shell::Program& program);

// Ascending order of the records, unsigned byte by byte over all 15 bytes;
// every flag travels with its record.
void sort_directory(shell::ProgramState& state);

// The file's name, NAME.EXT or NAME, as a zero-terminated string; the blanks
// that fill out a short extension are kept, the bar flag is not.
void name_ext_form(ConstDirRecord record, std::span<char, kNameExtBytes> name);

}  // namespace dirlist
