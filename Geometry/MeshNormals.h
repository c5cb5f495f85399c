#pragma once

#include "PointSet.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Vertex normals of a polygon mesh: the sum of the normals of the faces around the vertex, each
// weighted by its area, so that small slivers do not tilt the result.
//
// In: the vertices as a point set, and the faces as index runs (face f is
// faceIndices[faceStarts[f] .. faceStarts[f + 1]), indices valid). Out: the set's unknown (zero
// or non-finite) normals filled from the faces, unit length, the normal array created if the set
// had none; vertices that no proper face (three corners or more) touches stay unknown. Returns
// how many it filled.
class MeshNormals
{
public:
    static std::size_t fill(PointSet& vertices, std::span<const std::uint32_t> faceStarts,
                            std::span<const std::uint32_t> faceIndices);
};
