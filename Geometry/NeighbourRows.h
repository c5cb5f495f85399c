#pragma once

#include "Vector3D.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class KnnIndex;

// The k nearest neighbours of every point, and the spacing at each point.
//
// In: the points (finite), k. Out: row i holds k indices, nearest first (the point itself first),
// padded with i where there are fewer points; spacing[i] is the distance to neighbour number
// spacingNeighbour (the point itself is number 0), or to the farthest found where that one is at
// distance 0, and 0 where even that is. Parallel over the points; the same whatever the number
// of threads, as the search breaks ties by index.
struct NeighbourRows
{
    static constexpr unsigned int spacingNeighbour = 6;
    // The leaf size of the tree the rows are searched in: of the sizes tried (10 to 48) the one
    // that builds and searches a million points fastest, on two cores as on many. The rows do
    // not depend on it.
    static constexpr std::size_t leafSize = 16;

    unsigned int k = 0;
    std::vector<std::uint32_t> indices;
    std::vector<float> spacing;

    static NeighbourRows find(const std::vector<Vector3D>& positions, unsigned int k);

    // The same into the caller's arrays (n * k indices, n spacings) over an index of the points.
    // perPoint(i, row), if given, runs on each row while it is still in the cache. Returns
    // whether some spacing is 0.
    using PerPoint = std::function<void(std::size_t, const std::uint32_t*)>;
    static bool search(const KnnIndex& index, const Vector3D* points, std::size_t n, unsigned int k, std::uint32_t* rows,
                       float* spacing, const PerPoint& perPoint = {});

    // The typical spacing of a model (the median of the positive ones; 1 when none is), for the
    // points where it cannot be measured.
    static float typicalSpacing(const float* spacing, std::size_t n);
};
