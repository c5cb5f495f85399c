#pragma once

#include "PointSet.h"

#include <functional>

// Fills in what a file did not give, for point sets: where normals are computed, oriented and the
// splats sized. One pass over the points in the spatial order (SpatialOrder), with copies merged
// into one place (MergedCopies): the k nearest neighbours of each place (NeighbourRows), its
// normal by principal component analysis (PcaNormal), the normals made to agree across the model
// (NormalOrientation), and tangent axes spanning the tangent plane with a length from the file's
// radius or else from the local spacing (SplatAxes).
//
// In: a point set with finite positions. Out: every point with a unit normal and tangent axes.
// Known normals and axes are kept as they are; copies of a point get the same estimates. Parallel
// over the points; the result is the same bit for bit whatever the number of threads.
class SurfelEstimation
{
public:
    // Neighbours per point for its normal, the point itself included.
    static constexpr unsigned int nOfNeighbours = 12;

    // Told the share done, in percent, between the passes; returning false stops the estimation.
    using Progress = std::function<bool(int percent)>;

    // Estimates the unknown (zero or non-finite) normals and, if the set has none or some are
    // unknown, the tangent axes. Returns false when progress asked to stop: the set is then
    // partly filled in, and of no use.
    static bool complete(PointSet& points, const Progress& progress = {});
};
