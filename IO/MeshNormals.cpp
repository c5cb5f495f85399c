/*
 * Computes normals for the vertices that lack one and leaves the others as they are. fill() marks
 * the unknown vertices first, adds the area normal of each face to all of its corners, and finally
 * writes back only the marked ones.
 */
#include "MeshNormals.h"

#include <algorithm>

namespace {

// Twice the face's area times its unit normal, for any planar polygon (a fan from the first corner).
Vector3D areaNormal(const std::vector<Vector3D>& positions, const std::uint32_t* corners, std::size_t n)
{
    Vector3D sum;
    const Vector3D& origin = positions[corners[0]];
    // A triangle takes one cross product, a quad two: a unit square sums to length 2, twice its
    // area.
    for (std::size_t j = 1; j + 1 < n; ++j)
        sum += Vector3D::crossProduct(positions[corners[j]] - origin, positions[corners[j + 1]] - origin);
    return sum;
}

} // namespace

std::size_t MeshNormals::fill(PointCloud& cloud)
{
    const std::size_t n = cloud.getNofPoints();
    if (cloud.getNofFaces() == 0 || n == 0)
        return 0;
    // The zeros count as unknown below, so every vertex becomes a candidate.
    if (cloud.normals.empty())
        cloud.normals.assign(n, Vector3D(0, 0, 0));
    std::vector<std::uint8_t> unknown(n);
    // A NaN or infinite normal is replaced just like a zero one.
    for (std::size_t i = 0; i < n; ++i)
        unknown[i] = cloud.normals[i].getSquaredLength() == 0.0f || !cloud.normals[i].isFinite();
    if (std::find(unknown.begin(), unknown.end(), 1) == unknown.end())
        return 0;

    std::vector<Vector3D> sums(n);
    for (std::size_t f = 0; f < cloud.getNofFaces(); ++f) {
        const std::uint32_t* corners = cloud.faceIndices.data() + cloud.faceStarts[f];
        const std::size_t nOfCorners = cloud.faceStarts[f + 1] - cloud.faceStarts[f];
        // Also keeps areaNormal() from reading a first corner that an empty face does not have.
        if (nOfCorners < 3)
            continue;
        const Vector3D normal = areaNormal(cloud.positions, corners, nOfCorners);
        for (std::size_t j = 0; j < nOfCorners; ++j)
            sums[corners[j]] += normal;
    }
    std::size_t filled = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A vertex whose sum makeUnit() rejects keeps its old value and is not counted.
        if (!unknown[i] || !PointCloud::makeUnit(sums[i]))
            continue;
        cloud.normals[i] = sums[i];
        ++filled;
    }
    return filled;
}
