// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos/dos_files.h"

namespace viewer {

// The one document file that may be open, opened by name for reading from
// the current directory, else from the installed documents' folder if given.
class DocumentFile {
  public:
    DocumentFile(platform::DosFiles& current, platform::DosFiles* installed)
        : m_current(current), m_installed(installed) {}
    ~DocumentFile() { close(); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    bool open(std::string_view name);
    // One read from where the file stands; the byte count, or nothing when DOS fails it.
    std::optional<uint16_t> read(std::span<uint8_t> buffer);
    void close();

  private:
    platform::DosFiles& m_current;
    platform::DosFiles* m_installed;
    platform::DosFiles* m_open = nullptr;  // the folder of the open file
    uint16_t m_handle = 0;
};

}  // namespace viewer
