#pragma once

#include "PointSet.h"

#include <QRgb>
#include <QStringList>

#include <cstdint>
#include <vector>

// What a format reader found in a file, before the missing attributes are estimated: the points
// and what is known of their surfels (PointSet), and what only a file has. Every attribute array
// is either empty (not in the file) or holds one entry per position.
struct PointCloud : PointSet
{
    std::vector<QRgb> colors;
    std::vector<std::uint32_t> flags;
    // Polygons as index runs: face f is faceIndices[faceStarts[f] .. faceStarts[f + 1]).
    std::vector<std::uint32_t> faceStarts;
    std::vector<std::uint32_t> faceIndices;
    QStringList warnings;
    // What the file holds that a save cannot keep ("double-precision coordinates", "12 faces"):
    // saving over the file would lose it.
    QStringList notKept;

    std::size_t getNofFaces() const { return faceStarts.empty() ? 0 : faceStarts.size() - 1; }
    void addFace(const std::uint32_t* indices, std::size_t n);

    // Drops the points with a NaN or infinite coordinate (and the faces that use them); returns
    // how many were dropped and the index of the first in firstDropped.
    std::size_t removeNonFinitePoints(std::size_t* firstDropped);
};
