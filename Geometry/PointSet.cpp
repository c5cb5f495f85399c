/*
 * Brings a point set's normals and splat sizes into a usable state in place, and measures the box
 * around its points. Bad entries become zero instead of being removed, so the arrays keep their
 * length and indices stay valid. Splat sizes are judged against the diagonal of that box, and the
 * passes over normals, axes and radii share one parallel helper that edits and counts in a single
 * sweep.
 */
#include "PointSet.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Double holds the square of any finite float: 1e30 squared would overflow a float, 1e-30 squared
// would vanish.
double squaredLength(const Vector3D& v)
{
    return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
}

// Whether two tangent axes span a splat no larger than the model (bound 0: any size).
bool isUsableSplat(const Vector3D& a, const Vector3D& b, double bound)
{
    if (!a.isFinite() || !b.isFinite())
        return false;
    // Too short to square in float, an axis is as good as zero to whoever draws it.
    constexpr double shortest = std::numeric_limits<float>::min();
    const double la = squaredLength(a), lb = squaredLength(b);
    if (!(la >= shortest) || !(lb >= shortest) || (bound > 0.0 && (la > bound * bound || lb > bound * bound)))
        return false;
    // The squared cross product is la * lb * sin², so the test below asks for a sine above 1e-6
    // whatever the lengths.
    const double cx = double(a.y) * b.z - double(a.z) * b.y;
    const double cy = double(a.z) * b.x - double(a.x) * b.z;
    const double cz = double(a.x) * b.y - double(a.y) * b.x;
    // Parallel axes give an ellipse without area.
    return cx * cx + cy * cy + cz * cz > 1e-12 * la * lb;
}

// How many of 0..n-1 the test says yes to; test may change the element it looks at.
template <class Test>
std::size_t countInParallel(std::size_t n, const Test& test)
{
    // Blocks run concurrently, so test(i) may write only to element i. Integer sums make the count
    // independent of how the range is split.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t>& r, std::size_t count) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                count += test(i) ? 1 : 0;
            return count;
        },
        std::plus<>());
}

} // namespace

// On failure v is left as it was; for finite input that means a length of exactly zero.
bool PointSet::makeUnit(Vector3D& v)
{
    if (!v.isFinite())
        return false;
    const double length = std::sqrt(squaredLength(v));
    if (!(length > 0.0))
        return false;
    v = Vector3D(float(v.x / length), float(v.y / length), float(v.z / length));
    return true;
}

// The tolerance applies to the squared length, so it is about 1e-4 on the length: 1.00005 passes,
// 1.001 does not.
bool PointSet::isUnit(const Vector3D& v)
{
    return v.isFinite() && std::fabs(squaredLength(v) - 1.0) <= 2e-4;
}

std::size_t PointSet::normaliseNormals()
{
    return countInParallel(normals.size(), [&](std::size_t i) {
        Vector3D& n = normals[i];
        // Testing first leaves normals that are already unit bit for bit unchanged. Normals that
        // were zero beforehand fail both tests and are counted too.
        if (isUnit(n) || makeUnit(n))
            return false;
        n = Vector3D(0.0f, 0.0f, 0.0f);
        return true;
    });
}

PointSet::Box PointSet::boxAround(const std::vector<Vector3D>& points)
{
    if (points.empty())
        return Box{};
    // The starting box is one of the points, so merging it into every block's box cannot widen the
    // result.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, points.size(), 16384), Box{points[0], points[0]},
        [&](const tbb::blocked_range<std::size_t>& r, Box b) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                for (int c = 0; c < 3; ++c) {
                    b.low[c] = std::min(b.low[c], points[i][c]);
                    b.high[c] = std::max(b.high[c], points[i][c]);
                }
            return b;
        },
        [](Box a, const Box& b) {
            for (int c = 0; c < 3; ++c) {
                a.low[c] = std::min(a.low[c], b.low[c]);
                a.high[c] = std::max(a.high[c], b.high[c]);
            }
            return a;
        });
}

// A single point, or points all in one place, gives 0, which the splat tests take as no upper
// limit.
double PointSet::extent() const
{
    const Box box = boxAround(positions);
    double squared = 0.0;
    for (int c = 0; c < 3; ++c)
        squared += (double(box.high[c]) - box.low[c]) * (double(box.high[c]) - box.low[c]);
    return std::sqrt(squared);
}

std::size_t PointSet::dropUnusableSplats()
{
    if (axisOne.empty() && radii.empty())
        return 0;
    const double bound = extent();
    const std::size_t droppedAxes = countInParallel(std::min(axisOne.size(), axisTwo.size()), [&](std::size_t i) {
        if (isUsableSplat(axisOne[i], axisTwo[i], bound))
            return false;
        // Both axes go together, since one alone spans no area.
        axisOne[i] = axisTwo[i] = Vector3D(0.0f, 0.0f, 0.0f);
        return true;
    });
    const std::size_t droppedRadii = countInParallel(radii.size(), [&](std::size_t i) {
        float& r = radii[i];
        // A radius of 1e-20 squares to 1e-40, below the smallest normal float, and is dropped.
        if (double(r) * r >= std::numeric_limits<float>::min() && std::isfinite(r) && (bound == 0.0 || r <= bound))
            return false;
        r = 0.0f;
        return true;
    });
    // Counts entries, not points: a point that loses both its axes and its radius adds 2.
    return droppedAxes + droppedRadii;
}
