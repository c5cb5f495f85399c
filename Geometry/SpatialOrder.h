#pragma once

#include "Vector3D.h"

#include <cstdint>
#include <vector>

// The order along a Morton curve: neighbours in space become neighbours in memory, which makes
// the neighbour searches cache friendly and gives the orientation compact blocks to work on.
//
// In: positions (non-finite coordinates are allowed and go to the first cell). Out: the point
// indices in curve order, a permutation of 0..n-1. Points at the same place (samePlace) come
// next to each other, each place's points by index. Parallel; the same whatever the number of
// threads.
class SpatialOrder
{
public:
    // The cells the curve runs through: a cube over the points' box cut into 2^axisBits cells a
    // side. A point's code interleaves its cell's x, y and z bits (x lowest); the points of a
    // coarser cell, code >> 3 * (axisBits - level), are a run in the order.
    struct Grid
    {
        double low[3] = {0.0, 0.0, 0.0};
        // Cells per unit of length.
        double scale = 0.0;
        int axisBits = 0;

        std::uint64_t lastCell() const { return (std::uint64_t(1) << axisBits) - 1; }
        // The point's position in cell units along axis c, clamped to the grid.
        double cellCoordinate(const Vector3D& p, int c) const;
        std::uint64_t code(const Vector3D& p) const;
    };
    // The grid that of() orders these positions along.
    static Grid gridFor(const std::vector<Vector3D>& positions);

    static std::vector<std::uint32_t> of(const std::vector<Vector3D>& positions);
    static std::vector<std::uint32_t> of(const std::vector<Vector3D>& positions, const Grid& grid);
    // Spreads the bits of a 21-bit number three apart.
    static std::uint64_t spreadBits(std::uint64_t v);

    // Equal coordinates, -0 and +0 counted as equal.
    static bool samePlace(const Vector3D& a, const Vector3D& b);
};
