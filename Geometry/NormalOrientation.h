#pragma once

#include "Vector3D.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Makes unoriented normals (e.g. from PCA, which gives a direction only up to sign) agree across a
// model. Orientation spreads over the k-nearest-neighbour graph, always across the clearest pair
// next (a maximum spanning tree, as in Hoppe et al. 1992). A pair is judged by n_i . n_j after
// mirroring n_i in the plane between the two points: on a smooth surface that is n_i . n_j, and
// it stays right across thin parts, where consistent normals are opposite, and sharp edges. The
// spread starts at the fixed normals, which keep their direction. A part it cannot reach is
// turned as a whole so that the sum of n . (p - centroid) over it is positive: for a closed
// surface that sum is three times the volume with outward normals, whatever the shape. A part too
// flat to tell, an open sheet, faces up at its highest point.
//
// The spread runs in parallel, each block of consecutive points on its own; then the pieces the
// blocks found are oriented against each other, the most firmly joined pairs first, each pair by
// the summed agreement of the neighbour pairs between them. Points should therefore come in a
// spatially coherent order (SpatialOrder) so that blocks are compact; any order
// gives a consistent result, only with more pieces. The result depends on the block size but not
// on the number of threads.
class NormalOrientation
{
public:
    static constexpr std::size_t defaultBlockSize = 4096;

    // neighbours holds k indices per point (row i for point i); fixed[i] != 0 marks normals that
    // must not flip. normals are flipped in place.
    static void orient(std::span<const Vector3D> positions, const std::uint32_t* neighbours, unsigned int k,
                       std::span<const std::uint8_t> fixed, std::span<Vector3D> normals,
                       std::size_t blockSize = defaultBlockSize);
};
