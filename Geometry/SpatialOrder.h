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
    static std::vector<std::uint32_t> of(const std::vector<Vector3D>& positions);

    // Equal coordinates, -0 and +0 counted as equal.
    static bool samePlace(const Vector3D& a, const Vector3D& b);
};
