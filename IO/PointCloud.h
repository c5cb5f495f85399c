#pragma once

#include "Vector3D.h"

#include <QRgb>
#include <QStringList>

#include <cstdint>
#include <vector>

// What a format reader found in a file, before the missing attributes are estimated. Every
// attribute array is either empty (not in the file) or holds one entry per position. A zero
// normal means "unknown for this point".
struct PointCloud
{
    std::vector<Vector3D> positions;
    std::vector<Vector3D> normals;
    std::vector<Vector3D> axisOne;
    std::vector<Vector3D> axisTwo;
    std::vector<float> radii;
    std::vector<QRgb> colors;
    std::vector<std::uint32_t> flags;
    // Polygons as index runs: face f is faceIndices[faceStarts[f] .. faceStarts[f + 1]).
    std::vector<std::uint32_t> faceStarts;
    std::vector<std::uint32_t> faceIndices;
    QStringList warnings;
    // What the file holds that a save cannot keep ("double-precision coordinates", "12 faces"):
    // saving over the file would lose it.
    QStringList notKept;

    std::size_t getNofPoints() const { return positions.size(); }
    std::size_t getNofFaces() const { return faceStarts.empty() ? 0 : faceStarts.size() - 1; }
    void addFace(const std::uint32_t* indices, std::size_t n);

    // Drops the points with a NaN or infinite coordinate (and the faces that use them); returns
    // how many were dropped and the index of the first in firstDropped.
    std::size_t removeNonFinitePoints(std::size_t* firstDropped);

    // The normals from the file made safe to use: unit ones stay bit for bit, others become their
    // direction; zero and non-finite ones become unknown (zero) for the estimation to fill.
    // Returns how many were unknown or unusable. The positions must be finite.
    std::size_t normaliseNormals();
    // Tangent axes and radii from the file that make no sensible splat (zero, non-finite, the two
    // axes parallel, or longer than the whole model) become unknown (zero), so that the estimation
    // sizes those splats from the spacing. Returns how many. The positions must be finite.
    std::size_t dropUnusableSplats();
    // The diagonal of the box around the positions, in double: it cannot overflow.
    double extent() const;
    struct Box
    {
        Vector3D low, high;
    };
    // The box around the points (the zero box for none), found in parallel.
    static Box boxAround(const std::vector<Vector3D>& points);

    // Turns v into its direction, computed in double so that huge and tiny vectors keep theirs;
    // false (v unchanged) for a zero or non-finite v.
    static bool makeUnit(Vector3D& v);
    // Of unit length up to float rounding, as makeUnit leaves a vector.
    static bool isUnit(const Vector3D& v);
};
