// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The page buffer: the document laid out one byte a cell, in rows of 80
// cells, row r beginning at cell 80 x r.
namespace viewer::page {

constexpr std::size_t kRowCells = 80;
// Cells set to blank before each document, from cell 0 on.
constexpr std::size_t kBlankCells = 65535;
// Whole rows in a 64 KiB block: rows 0 to 818.
constexpr std::size_t kRows = 819;
// Rows shown at once.
constexpr std::size_t kViewRows = 22;
// The largest view top that still shows whole rows of the buffer only.
constexpr uint16_t kLastViewTop = (kRows - kViewRows) * kRowCells;

void blank(std::span<uint8_t> cells);

// Lays the text out from cell 0: a line feed goes on at the next row, every
// other byte takes one cell, and a line longer than a row goes on in the
// rows below it. Text that would run past the last whole row is left out.
// Returns the scroll limit: three rows past the row of the text's end.
uint16_t lay_out(std::span<const uint8_t> text, std::span<uint8_t> cells);

}  // namespace viewer::page
