#pragma once

#include "Vector3D.h"

#include <cstddef>

struct PointSet;

// The tangent axes of estimated splats and the bounds on their length.
//
// In: a normal (any length but zero) and an axis length. Out: two orthogonal axes of that length
// in the tangent plane, axisOne x axisTwo along the normal. Lengths come from a radius that the
// file gives or else from the spacing, times axisFactor, and are clamped to
// [shortestAxis, longestAxis(points)].
class SplatAxes
{
public:
    // Axis length in units of the spacing: random sampling with fourfold density changes still
    // leaves no gaps between the splats.
    static constexpr float axisFactor = 1.5f;
    // The shortest axis an estimated splat gets: its square, and the squares of its parts, are
    // still normal floats, which whoever draws the splat can divide by.
    static constexpr float shortestAxis = 1e-18f;

    static void span(const Vector3D& normal, float length, Vector3D& axisOne, Vector3D& axisTwo);
    // Two orthogonal unit tangent directions with axisOne x axisTwo along the (unit) normal.
    static void tangentBasis(const Vector3D& normal, Vector3D& axisOne, Vector3D& axisTwo);

    // The longest axis an estimated splat of these points gets.
    static float longestAxis(const PointSet& points);
    // A radius from a file that can size a splat.
    static bool isUsableRadius(float r);
    // Axes the estimation has to give: either is zero or not finite.
    static bool isUnknown(const Vector3D& axisOne, const Vector3D& axisTwo);
    // Whether some point of the set lacks its axes.
    static bool anyUnknown(const PointSet& points);
};
