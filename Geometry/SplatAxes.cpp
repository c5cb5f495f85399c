#include "SplatAxes.h"

#include "PointSet.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <limits>

void SplatAxes::span(const Vector3D& normal, float length, Vector3D& axisOne, Vector3D& axisTwo)
{
    Vector3D unit = normal;
    unit.normalize();
    tangentBasis(unit, axisOne, axisTwo);
    axisOne = axisOne * length;
    axisTwo = axisTwo * length;
}

void SplatAxes::tangentBasis(const Vector3D& normal, Vector3D& axisOne, Vector3D& axisTwo)
{
    // Duff et al., "Building an orthonormal basis, revisited" (2017): continuous except at one pole.
    const float sign = std::copysign(1.0f, normal.z);
    const float a = -1.0f / (sign + normal.z);
    const float b = normal.x * normal.y * a;
    axisOne = Vector3D(1.0f + sign * normal.x * normal.x * a, sign * b, -sign * normal.x);
    axisTwo = Vector3D(b, sign + normal.y * normal.y * a, -normal.y);
}

// Where the spacing says more (points far from the rest, copies of a few points) it says nothing
// useful: no splat grows beyond the model, and all of them together cover at most a few times the
// model's extent squared, so a frame costs what the pixels cost. Evenly spread points stay far
// below the bound.
float SplatAxes::longestAxis(const PointSet& points)
{
    const double extent = points.extent();
    if (!(extent > 0.0))
        return std::numeric_limits<float>::max();
    constexpr double coverage = 8.0;
    const double bound = std::min(extent, coverage * extent / std::sqrt(double(points.getNofPoints())));
    return float(std::clamp(bound, double(shortestAxis), double(std::numeric_limits<float>::max())));
}

bool SplatAxes::isUsableRadius(float r)
{
    return r >= shortestAxis && std::isfinite(r);
}

bool SplatAxes::isUnknown(const Vector3D& axisOne, const Vector3D& axisTwo)
{
    return !axisOne.isFinite() || !axisTwo.isFinite() || axisOne.getSquaredLength() == 0.0f ||
           axisTwo.getSquaredLength() == 0.0f;
}

bool SplatAxes::anyUnknown(const PointSet& points)
{
    const std::size_t n = points.getNofPoints();
    if (points.axisOne.size() != n || points.axisTwo.size() != n)
        return true;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384), false,
        [&](const tbb::blocked_range<std::size_t>& r, bool found) {
            for (std::size_t i = r.begin(); i != r.end() && !found; ++i)
                found = isUnknown(points.axisOne[i], points.axisTwo[i]);
            return found;
        },
        [](bool a, bool b) { return a || b; });
}
