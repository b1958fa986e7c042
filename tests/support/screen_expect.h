#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "platform/headless/headless_host.h"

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
