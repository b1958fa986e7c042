// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/file_seam.h"

namespace platform {

TransferPlan FileSeam::before_transfer(FileOp, int, std::size_t count) {
    return {count, 0};
}

void FileSeam::extents_read(int, std::vector<Extent>&) {}

void FileSeam::race_window(RaceWindow, const std::string&) {}

int FileSeam::before_device_open(const std::string&) {
    return 0;
}

void FileSeam::device_read(uint64_t, std::span<uint8_t>) {}

int FileSeam::before_journal_clear() {
    return 0;
}

}  // namespace platform
