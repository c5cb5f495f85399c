#pragma once

#include "SpatialOrder.h"
#include "Vector3D.h"

#include <cstddef>

// The spacing at each point, as NeighbourRows measures it, found without building a tree: in the
// cells of the spatial order's grid, whose points are runs of that order, so that a cell and its
// 26 neighbours are a few runs of memory.
//
// In: distinct, finite points in the spatial order of grid (MergedCopies' places), and that grid.
// Out: spacing[i], the distance to neighbour number NeighbourRows::spacingNeighbour of point i (the
// point itself is number 0), or to the farthest of the first spacingNeighbour + 1 where that one is
// at distance 0, and 0 where even that is; bit for bit what NeighbourRows gives. Returns whether
// some spacing is 0.
//
// Exact: a point's distance is taken from the cells around its own only where no point outside
// them can come closer; the rest are searched again in cells twice and four times as large, and
// the few still open (outliers, the sparse parts of very unevenly sampled models) in a tree of
// all the points. Parallel over the cells; the same whatever the number of threads.
class NeighbourSpacing
{
public:
    // Points per occupied cell that the finest level searched holds on average: the level that
    // settles most points for the fewest distances measured. Any other count gives the same
    // spacings, sooner or later.
    static constexpr double pointsPerCell = 3.0;
    // Levels tried, from the finest, before the tree.
    static constexpr int nOfLevels = 3;

    static bool measure(const SpatialOrder::Grid& grid, const Vector3D* points, std::size_t n, float* spacing,
                        double cellFill = pointsPerCell);
};
