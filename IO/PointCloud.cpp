#include "PointCloud.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

template <class T>
void compact(std::vector<T>& values, const std::vector<std::uint32_t>& newIndex)
{
    if (values.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (newIndex[i] != std::numeric_limits<std::uint32_t>::max())
            values[kept++] = values[i];
    values.resize(kept);
}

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

bool PointCloud::makeUnit(Vector3D& v)
{
    if (!v.isFinite())
        return false;
    const double length = std::sqrt(squaredLength(v));
    if (!(length > 0.0))
        return false;
    v = Vector3D(float(v.x / length), float(v.y / length), float(v.z / length));
    return true;
}

bool PointCloud::isUnit(const Vector3D& v)
{
    return v.isFinite() && std::fabs(squaredLength(v) - 1.0) <= 2e-4;
}

std::size_t PointCloud::normaliseNormals()
{
    return countInParallel(normals.size(), [&](std::size_t i) {
        Vector3D& n = normals[i];
        if (isUnit(n) || makeUnit(n))
            return false;
        n = Vector3D(0.0f, 0.0f, 0.0f);
        return true;
    });
}

PointCloud::Box PointCloud::boxAround(const std::vector<Vector3D>& points)
{
    if (points.empty())
        return Box{};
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

double PointCloud::extent() const
{
    const Box box = boxAround(positions);
    double squared = 0.0;
    for (int c = 0; c < 3; ++c)
        squared += (double(box.high[c]) - box.low[c]) * (double(box.high[c]) - box.low[c]);
    return std::sqrt(squared);
}

std::size_t PointCloud::dropUnusableSplats()
{
    if (axisOne.empty() && radii.empty())
        return 0;
    const double bound = extent();
    const std::size_t droppedAxes = countInParallel(std::min(axisOne.size(), axisTwo.size()), [&](std::size_t i) {
        if (isUsableSplat(axisOne[i], axisTwo[i], bound))
            return false;
        axisOne[i] = axisTwo[i] = Vector3D(0.0f, 0.0f, 0.0f);
        return true;
    });
    const std::size_t droppedRadii = countInParallel(radii.size(), [&](std::size_t i) {
        float& r = radii[i];
        if (double(r) * r >= std::numeric_limits<float>::min() && std::isfinite(r) && (bound == 0.0 || r <= bound))
            return false;
        r = 0.0f;
        return true;
    });
    return droppedAxes + droppedRadii;
}
