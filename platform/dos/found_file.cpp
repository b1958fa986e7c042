// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/found_file.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// Writes the found file's fields of a disk transfer area at fixed offsets and reads them back in
// place. Words go out low byte first through put16, the order in which the header's word() joins
// them. A FoundFile is only a view, so the caller's bytes must outlive it and the name it returns.
void put16(std::span<uint8_t> out, std::size_t offset, uint16_t value) {
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

FoundFile::FoundFile(std::span<const uint8_t> dta) : m_dta(dta.first<dta::kSize>()) {}

std::string_view FoundFile::name() const {
    const std::span<const uint8_t> field = m_dta.subspan<dta::kName>();
    const auto end = std::ranges::find(field, 0);
    return {reinterpret_cast<const char*>(field.data()),
            static_cast<std::size_t>(end - field.begin())};
}

void FoundFile::store(std::span<uint8_t> dta, uint8_t attribute, uint16_t time, uint16_t date,
                      uint32_t size, std::string_view name) {
    assert(dta.size() >= dta::kSize && name.size() < dta::kNameBytes);
    dta[dta::kAttribute] = attribute;
    put16(dta, dta::kTime, time);
    put16(dta, dta::kDate, date);
    put16(dta, dta::kSize32, static_cast<uint16_t>(size));
    put16(dta, dta::kSize32 + 2, static_cast<uint16_t>(size >> 16));
    const std::span<uint8_t> field = dta.subspan(dta::kName, dta::kNameBytes);
    // Zeros go in first: at most 12 of the 13 bytes are then overwritten, which leaves the
    // terminator.
    std::ranges::fill(field, 0);
    std::ranges::copy(name, field.begin());
}

}  // namespace platform
