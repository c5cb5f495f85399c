#pragma once

#include "PointCloud.h"

#include <cstdint>
#include <vector>

// Fills in what a file did not give: normals from the nearest neighbours (principal component
// analysis, then oriented consistently across the model) and tangent axes spanning the tangent
// plane. Axis length comes from the file's radius, or else from the local spacing, generously, so
// that neighbouring splats overlap and the surface shows no holes. Parallel over the points.
class SurfelEstimation
{
public:
    // Neighbours per point, the point itself included.
    static constexpr unsigned int nOfNeighbours = 12;
    // The spacing at a point is the distance to this neighbour (the point itself is number 0).
    static constexpr unsigned int spacingNeighbour = 6;
    // Axis length in units of the spacing: random sampling with fourfold density changes still
    // leaves no gaps between the splats.
    static constexpr float axisFactor = 1.5f;

    // Estimates the unknown (zero or non-finite) normals and, if the cloud has none, the tangent
    // axes; known normals are kept as they are. The positions must be finite.
    static void complete(PointCloud& cloud);

    // The k nearest neighbours of every point (row i, nearest first, padded with i when there are
    // fewer points) and the spacing at each point.
    struct Neighbours
    {
        unsigned int k = 0;
        std::vector<std::uint32_t> indices;
        std::vector<float> spacing;
    };
    static Neighbours findNeighbours(const std::vector<Vector3D>& positions, unsigned int k = nOfNeighbours);

    // The point indices along a Morton curve: neighbours in space become neighbours in memory, which
    // makes the searches cache friendly and gives the orientation compact blocks to work on.
    static std::vector<std::uint32_t> spatialOrder(const std::vector<Vector3D>& positions);

    // Two orthogonal tangent directions with axisOne x axisTwo along the (unit) normal.
    static void tangentBasis(const Vector3D& normal, Vector3D& axisOne, Vector3D& axisTwo);
};
