// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Layout of the disk transfer area that find first and find next fill.
namespace dta {
constexpr std::size_t kSize = 43;
constexpr std::size_t kAttribute = 0x15;
constexpr std::size_t kTime = 0x16;
constexpr std::size_t kDate = 0x18;
constexpr std::size_t kSize32 = 0x1A;
constexpr std::size_t kName = 0x1E;  // zero-terminated NAME.EXT, 13 bytes with the zero
constexpr std::size_t kNameBytes = kSize - kName;
}  // namespace dta

// The found file's fields of a disk transfer area, read in place: the
// attribute byte, the DOS time and date words, the size and the name.
class FoundFile {
  public:
    // dta holds dta::kSize bytes at least.
    explicit FoundFile(std::span<const uint8_t> dta);

    uint8_t attribute() const { return m_dta[dta::kAttribute]; }
    uint16_t time() const { return word(dta::kTime); }
    uint16_t date() const { return word(dta::kDate); }
    uint32_t size() const { return word(dta::kSize32) | uint32_t{word(dta::kSize32 + 2)} << 16; }
    // NAME.EXT up to its terminating zero, never past the name field.
    std::string_view name() const;

    // Fills the found file's fields, the name padded with zeros; the rest of
    // the area is left alone. name is at most 12 characters.
    static void store(std::span<uint8_t> dta, uint8_t attribute, uint16_t time, uint16_t date,
                      uint32_t size, std::string_view name);

  private:
    uint16_t word(std::size_t offset) const {
        return static_cast<uint16_t>(m_dta[offset] | m_dta[offset + 1] << 8);
    }

    std::span<const uint8_t, dta::kSize> m_dta;
};

}  // namespace platform
