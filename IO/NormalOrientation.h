#pragma once

#include "Vector3D.h"

#include <cstdint>
#include <vector>

// Makes unoriented normals (e.g. from PCA, which gives a direction only up to sign) agree across a
// model. Orientation spreads over the k-nearest-neighbour graph, always across the most parallel
// pair of normals next (a maximum spanning tree on |n_i . n_j|, as in Hoppe et al. 1992), so it
// does not flip across thin parts and sharp edges. It starts at the fixed normals, which keep
// their direction; parts the spread cannot reach start at their highest point, whose normal is
// turned upwards, that is outwards for a closed surface.
class NormalOrientation
{
public:
    // neighbours holds k indices per point (row i for point i); fixed[i] != 0 marks normals that
    // must not flip. normals are flipped in place.
    static void orient(const std::vector<Vector3D>& positions, const std::uint32_t* neighbours, unsigned int k,
                       const std::vector<std::uint8_t>& fixed, std::vector<Vector3D>& normals);
};
