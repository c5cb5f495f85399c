#pragma once

#include <cstdint>

// A surfel as the preview draws it (PointProjector): a square of pixels at one depth and colour,
// placed in the tile of its band, bandHeight rows of the frame, where its top row lies. A square
// is at most bandHeight rows high, so it reaches into that band and at most the next.
struct ScreenSquare
{
    static constexpr int bandHeight = 8;

    // Leaves the fields unset, so that lists grow without filling in what is written next.
    ScreenSquare() {}

    // 0x00rrggbb lit flat, and the depth, in [0, 1): side by side they are the FrameBuffer's packed
    // value, read as one 64-bit word.
    std::uint32_t rgb;
    float depth;
    // In a tile of its band, width cells a row: the cell of its top left pixel.
    std::uint32_t cell;
    // Bits 0-2: its columns - 1; 3-5: its rows in the band - 1; 6: whether it reaches into the next
    // band, and 7-9 its rows there - 1; 10-12: its top row in the band; from 13 on: the band.
    std::uint32_t shape;

    static constexpr std::uint32_t reachesNextBand = 1u << 6;

    unsigned getColumns() const { return (shape & 7u) + 1; }
    unsigned getRows() const { return ((shape >> 3) & 7u) + 1; }
    std::uint32_t getBand() const { return shape >> 13; }
    // At most two columns and two rows.
    bool isSmall() const { return (shape & 0x36u) == 0; }

    // The part of a square that reaches into the next band, in that band's tile.
    ScreenSquare getPartInNextBand(std::uint32_t width) const
    {
        ScreenSquare part = *this;
        part.cell = cell - ((shape >> 10) & 7u) * width;
        part.shape = (shape & 7u) | (((shape >> 7) & 7u) << 3) | ((getBand() + 1) << 13);
        return part;
    }
};

static_assert(sizeof(ScreenSquare) == 16);
