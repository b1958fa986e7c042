#include "viewer/document_file.h"

#include <cassert>

namespace viewer {

bool DocumentFile::open(std::string_view name) {
    assert(!m_open);
    auto result = m_files.open(name, platform::open_mode::kReadOnly);
    if (!result.ok()) return false;
    m_handle = *result.value;
    m_open = true;
    return true;
}

std::optional<uint16_t> DocumentFile::read(std::span<uint8_t> buffer) {
    assert(m_open);
    auto result = m_files.read(m_handle, buffer);
    return result.value;
}

void DocumentFile::close() {
    // Not checked: a document is only read, so a failed close loses nothing.
    if (m_open) (void)m_files.close(m_handle);
    m_open = false;
}

}  // namespace viewer
