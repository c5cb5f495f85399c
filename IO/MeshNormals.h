#pragma once

#include "PointCloud.h"

#include <cstddef>

// Vertex normals of a polygon mesh: the sum of the normals of the faces around the vertex, each
// weighted by its area, so that small slivers do not tilt the result.
class MeshNormals
{
public:
    // Fills the cloud's unknown (zero) normals from its faces, creating the normal array if the
    // file had none; vertices that no proper face touches stay unknown. Returns how many it filled.
    static std::size_t fill(PointCloud& cloud);
};
