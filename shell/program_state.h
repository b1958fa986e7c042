// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/key_reader.h"
#include "platform/dos/dos_files.h"
#include "shell/command_scratch.h"

namespace shell {

enum class SortMode : uint8_t { Sorted, Unsorted };

// What lives for one pass of the main loop; reset by assignment at the top
// of every pass, beside the program state, which lives for the whole run.
struct PassScratch {
    console::InputLine input_line;
    // Of types that only the commands know (see command_scratch).
    CommandScratch command;
};

// The program state record: everything that lives for the whole run.
struct ProgramState {
    static constexpr std::size_t kDefaultNameCapacity = 19;
    static constexpr std::size_t kListBufferBytes = 65536;
    // The reset rules zero this much of the list buffer.
    static constexpr std::size_t kListBufferZeroed = 65534;
    static constexpr std::size_t kTransferBufferBytes = 65536;

    uint8_t overwrite_character = '0';
    std::array<char, kDefaultNameCapacity + 1> default_name{};
    std::array<char, 67> current_path{};
    uint8_t dos_major_version = 0;
    uint8_t last_command = 0;
    bool repeat = false;
    uint16_t marked_count = 0;
    uint16_t total_count = 0;
    uint16_t hidden_count = 0;
    // The directory held more files than the list: the scan stopped at its
    // capacity, and this is how many it held; 0 when every file is listed.
    uint32_t directory_file_count = 0;
    SortMode sorted_mode = SortMode::Sorted;
    uint16_t file_handle = 0;
    bool file_open = false;
    // The directory list or the target list, each read and written through
    // its own view with its own positions (dirlist, purge/target_list.h).
    std::span<uint8_t> list_buffer;
    std::span<uint8_t> transfer_buffer;
    uint16_t bar_record = 0;
    platform::FileDateTime file_stamp;
    // What each purge of the run did, one line each, for the normal screen
    // once the program has ended.
    std::string purge_record;
};

}  // namespace shell
