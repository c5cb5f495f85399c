#pragma once

#include "Vector3D.h"

#include <cstddef>
#include <vector>

// The points that the estimation works on: positions and what is known of each point's surfel.
// Every attribute array is either empty (not known for any point) or holds one entry per
// position. A zero normal, zero tangent axes or a zero radius mean "unknown for this point".
struct PointSet
{
    std::vector<Vector3D> positions;
    std::vector<Vector3D> normals;
    std::vector<Vector3D> axisOne;
    std::vector<Vector3D> axisTwo;
    std::vector<float> radii;

    std::size_t getNofPoints() const { return positions.size(); }

    // The given normals made safe to use: unit ones stay bit for bit, others become their
    // direction; zero and non-finite ones become unknown (zero) for the estimation to fill.
    // Returns how many were unknown or unusable. The positions must be finite.
    std::size_t normaliseNormals();
    // Tangent axes and radii that make no sensible splat (zero, non-finite, the two axes parallel,
    // or longer than the whole model) become unknown (zero), so that the estimation sizes those
    // splats from the spacing. Returns how many. The positions must be finite.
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
