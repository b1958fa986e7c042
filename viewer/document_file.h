#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos_files.h"

namespace viewer {

// The one document file that may be open, opened by name for reading.
class DocumentFile {
  public:
    explicit DocumentFile(platform::DosFiles& files) : m_files(files) {}
    ~DocumentFile() { close(); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    bool open(std::string_view name);
    // One read from where the file stands; the byte count, or nothing when DOS fails it.
    std::optional<uint16_t> read(std::span<uint8_t> buffer);
    void close();

  private:
    platform::DosFiles& m_files;
    uint16_t m_handle = 0;
    bool m_open = false;
};

}  // namespace viewer
