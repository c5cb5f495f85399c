#pragma once

#include <cstdint>

// A surfel as the preview draws it (PointProjector): a square of pixels at one depth and colour.
struct ScreenSquare
{
    // Leaves the fields unset, so that lists grow without filling in what is written next.
    ScreenSquare() {}
    ScreenSquare(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, float squareDepth,
                 std::uint32_t colour)
        : x0(left), y0(top), x1(right), y1(bottom), depth(squareDepth), rgb(colour)
    {
    }

    // Inclusive pixel bounds, clipped to the view.
    std::int16_t x0, y0, x1, y1;
    // In [0, 1).
    float depth;
    // 0x00rrggbb, lit flat.
    std::uint32_t rgb;
};

static_assert(sizeof(ScreenSquare) == 16);
