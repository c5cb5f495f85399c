/*
 * Gives vertices without a usable normal one made from the faces around them. Such vertices are
 * marked first, then every face adds its area normal to all its corners, and finally the sums of
 * the marked vertices are made unit length and stored. Normals that were already usable stay as
 * they are. The return value is the number of vertices filled.
 */
#include "MeshNormals.h"

#include <algorithm>

namespace {

// Twice the face's area times its unit normal, for any planar polygon (a fan from the first corner).
Vector3D areaNormal(const std::vector<Vector3D>& positions, const std::uint32_t* corners, std::size_t n)
{
    // A unit square is a fan of two triangles, each adding a vector of length 1, so the sum has
    // length 2, twice the area.
    Vector3D sum;
    const Vector3D& origin = positions[corners[0]];
    for (std::size_t j = 1; j + 1 < n; ++j)
        sum += Vector3D::crossProduct(positions[corners[j]] - origin, positions[corners[j + 1]] - origin);
    return sum;
}

} // namespace

std::size_t MeshNormals::fill(PointSet& vertices, std::span<const std::uint32_t> faceStarts,
                              std::span<const std::uint32_t> faceIndices)
{
    const std::size_t n = vertices.getNofPoints();
    // faceStarts has one entry more than there are faces: face f has the corners from
    // faceStarts[f] up to faceStarts[f + 1].
    const std::size_t nOfFaces = faceStarts.empty() ? 0 : faceStarts.size() - 1;
    if (nOfFaces == 0 || n == 0)
        return 0;
    // Zero normals count as unknown below, so a set without normals gets all of them computed.
    if (vertices.normals.empty())
        vertices.normals.assign(n, Vector3D(0, 0, 0));
    std::vector<std::uint8_t> unknown(n);
    for (std::size_t i = 0; i < n; ++i)
        unknown[i] = vertices.normals[i].getSquaredLength() == 0.0f || !vertices.normals[i].isFinite();
    if (std::find(unknown.begin(), unknown.end(), 1) == unknown.end())
        return 0;

    std::vector<Vector3D> sums(n);
    for (std::size_t f = 0; f < nOfFaces; ++f) {
        const std::uint32_t* corners = faceIndices.data() + faceStarts[f];
        const std::size_t nOfCorners = faceStarts[f + 1] - faceStarts[f];
        if (nOfCorners < 3)
            continue;
        // Left unnormalized so that larger faces weigh more in the sum.
        const Vector3D normal = areaNormal(vertices.positions, corners, nOfCorners);
        for (std::size_t j = 0; j < nOfCorners; ++j)
            sums[corners[j]] += normal;
    }
    std::size_t filled = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A vertex whose sum cannot be made unit length, as when no face uses it, keeps its old
        // normal and is not counted.
        if (!unknown[i] || !PointSet::makeUnit(sums[i]))
            continue;
        vertices.normals[i] = sums[i];
        ++filled;
    }
    return filled;
}
