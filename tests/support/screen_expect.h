// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/headless/headless_host.h"

// Assertions on screens: rows, columns, texts and attributes, as the screens
// are described. A failure shows the whole frame.

// The attributes that named cells of a frame must carry.
struct CellAttribute {
    int row;
    int column;
    uint8_t attribute;
};

inline void expect_attributes(const platform::headless::Frame& frame,
                              std::initializer_list<CellAttribute> cells) {
    for (const CellAttribute& cell : cells) {
        EXPECT_EQ(frame.attribute(cell.row, cell.column), cell.attribute)
            << "attribute at row " << cell.row << ", column " << cell.column;
    }
}

// Whether every cell of the row's columns first..last has the attribute.
inline ::testing::AssertionResult attribute_is(const platform::headless::Frame& frame, int row,
                                               int first, int last, uint8_t attribute) {
    for (int column = first; column <= last; ++column) {
        if (frame.attribute(row, column) != attribute) {
            return ::testing::AssertionFailure()
                   << "row " << row << " column " << column << " has attribute " << std::hex
                   << int(frame.attribute(row, column)) << ", not " << int(attribute) << "\n"
                   << platform::headless::dump(frame);
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether the row holds the text from the column on.
inline ::testing::AssertionResult text_is(const platform::headless::Frame& frame, int row,
                                          int column, std::string_view text) {
    const std::string shown = frame.text(row, column, static_cast<int>(text.size()));
    if (shown == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " column " << column << " shows \""
                                         << shown << "\", not \"" << text << "\"\n"
                                         << platform::headless::dump(frame);
}

// The first frame, of those given, whose row holds the text from the column on.
inline const platform::headless::Frame* find_frame(
    const std::vector<platform::headless::Frame>& frames, int row, int column,
    std::string_view text) {
    for (const platform::headless::Frame& frame : frames) {
        if (frame.text(row, column, static_cast<int>(text.size())) == text) return &frame;
    }
    return nullptr;
}
