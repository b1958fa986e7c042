// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/document_file.h"

#include <cassert>

namespace viewer {

bool DocumentFile::open(std::string_view name) {
    assert(m_open == nullptr);
    const auto take = [this](platform::DosFiles& folder,
                             const platform::DosResult<uint16_t>& result) {
        if (!result.ok()) return false;
        m_handle = result.value();
        m_open = &folder;
        return true;
    };
    const auto result = m_current.open(name, platform::open_mode::kReadOnly);
    // Only a document that is not there is looked for elsewhere: one that is
    // there but cannot be read is the user's to see.
    const bool not_there = result.error() == platform::DosError::FileNotFound ||
                           result.error() == platform::DosError::PathNotFound;
    if (not_there && m_installed != nullptr) {
        return take(*m_installed, m_installed->open(name, platform::open_mode::kReadOnly));
    }
    return take(m_current, result);
}

std::optional<uint16_t> DocumentFile::read(std::span<uint8_t> buffer) {
    assert(m_open != nullptr);
    const auto result = m_open->read(m_handle, buffer);
    if (!result.ok()) return std::nullopt;
    return result.value();
}

void DocumentFile::close() {
    // Not checked: a document is only read, so a failed close loses nothing.
    if (m_open != nullptr) (void)m_open->close(m_handle);
    m_open = nullptr;
}

}  // namespace viewer
