/*
 * Keeps faces as one flat index array plus start offsets, and removes points with non-finite
 * coordinates while keeping the per-point arrays and the faces in step. Faces of 3 and 4 corners
 * give the starts 0, 3, 7, so face f runs from faceStarts[f] up to faceStarts[f + 1].
 */
#include "PointCloud.h"

#include <cstdint>
#include <limits>

namespace {

template <class T>
void compact(std::vector<T>& values, const std::vector<std::uint32_t>& newIndex)
{
    // Absent attributes have empty arrays and stay so. Below, kept never passes i, so values can
    // move down in place.
    if (values.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (newIndex[i] != std::numeric_limits<std::uint32_t>::max())
            values[kept++] = values[i];
    values.resize(kept);
}

} // namespace

void PointCloud::addFace(const std::uint32_t* indices, std::size_t n)
{
    if (faceStarts.empty())
        faceStarts.push_back(0);
    faceIndices.insert(faceIndices.end(), indices, indices + n);
    faceStarts.push_back(static_cast<std::uint32_t>(faceIndices.size()));
}

std::size_t PointCloud::removeNonFinitePoints(std::size_t* firstDropped)
{
    constexpr std::uint32_t dropped = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> newIndex(positions.size());
    std::uint32_t next = 0;
    std::size_t nOfDropped = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i].isFinite()) {
            newIndex[i] = next++;
        } else {
            // firstDropped may be null, and is left unset if nothing is dropped.
            if (nOfDropped++ == 0 && firstDropped)
                *firstDropped = i;
            newIndex[i] = dropped;
        }
    }
    if (nOfDropped == 0)
        return 0;
    compact(positions, newIndex);
    compact(normals, newIndex);
    compact(axisOne, newIndex);
    compact(axisTwo, newIndex);
    compact(radii, newIndex);
    compact(colors, newIndex);
    compact(flags, newIndex);

    // addFace() refills the emptied members. A face with any dropped corner goes whole and the
    // others are renumbered: if point 1 of four goes, newIndex is 0, dropped, 1, 2, and face 0 2 3
    // becomes 0 1 2.
    std::vector<std::uint32_t> oldStarts, oldIndices;
    oldStarts.swap(faceStarts);
    oldIndices.swap(faceIndices);
    for (std::size_t f = 0; f + 1 < oldStarts.size(); ++f) {
        std::vector<std::uint32_t> face;
        for (std::uint32_t j = oldStarts[f]; j < oldStarts[f + 1]; ++j)
            face.push_back(newIndex[oldIndices[j]]);
        bool usable = true;
        for (std::uint32_t index : face)
            usable = usable && index != dropped;
        if (usable)
            addFace(face.data(), face.size());
    }
    return nOfDropped;
}

