#include "SurfelEstimation.h"

#include "HugePages.h"
#include "KnnIndex.h"
#include "LargeBuffer.h"
#include "MergedCopies.h"
#include "NeighbourRows.h"
#include "NeighbourSpacing.h"
#include "NormalOrientation.h"
#include "PcaNormal.h"
#include "SpatialOrder.h"
#include "SplatAxes.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

bool isUnknown(const Vector3D& n)
{
    return !n.isFinite() || n.getSquaredLength() == 0.0f;
}

// Whether the test holds for some element, looked at in parallel.
template <class T, class Test>
bool anyOf(const std::vector<T>& values, const Test& test)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, values.size(), 16384), false,
        [&](const tbb::blocked_range<std::size_t>& r, bool found) {
            for (std::size_t i = r.begin(); i != r.end() && !found; ++i)
                found = test(values[i]);
            return found;
        },
        [](bool a, bool b) { return a || b; });
}

// The first usable normal given for one of the place's points, if any.
bool firstKnownNormal(const std::vector<Vector3D>& given, const std::vector<std::uint32_t>& order,
                      const MergedCopies& places, std::size_t place, Vector3D& normal)
{
    for (std::size_t i = places.firstPoint(place); i < places.firstPoint(place + 1); ++i)
        if (!isUnknown(given[order[i]])) {
            normal = given[order[i]];
            return true;
        }
    return false;
}

template <class Body>
void forEachPoint(std::size_t n, std::size_t grain, const Body& body)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            body(i);
    });
}

} // namespace

bool SurfelEstimation::complete(PointSet& points, const Progress& progress)
{
    const auto goOn = [&](int percent) { return !progress || progress(percent); };
    const std::size_t n = points.getNofPoints();
    if (n == 0)
        return true;
    const bool normalsGiven = !points.normals.empty();
    const bool needNormals = !normalsGiven || anyOf(points.normals, isUnknown);
    const bool axesGiven = !points.axisOne.empty() && !points.axisTwo.empty();
    const bool needAxes = !axesGiven || SplatAxes::anyUnknown(points);
    if (!needNormals && !needAxes)
        return true;
    const bool radiiUsable =
        !points.radii.empty() && !anyOf(points.radii, [](float r) { return !SplatAxes::isUsableRadius(r); });
    if (!axesGiven) {
        points.axisOne.clear();
        points.axisTwo.clear();
    }
    const float longest = SplatAxes::longestAxis(points);

    if (!needNormals && radiiUsable) {
        if (!axesGiven) {
            HugePages::resize(points.axisOne, n);
            HugePages::resize(points.axisTwo, n);
        }
        forEachPoint(n, 4096, [&](std::size_t i) {
            if (SplatAxes::isUnknown(points.axisOne[i], points.axisTwo[i]))
                SplatAxes::span(points.normals[i], std::clamp(points.radii[i], SplatAxes::shortestAxis, longest),
                                points.axisOne[i], points.axisTwo[i]);
        });
        return true;
    }

    // The work runs along the spatial order, where neighbours in space are neighbours in memory.
    const SpatialOrder::Grid grid = SpatialOrder::gridFor(points.positions);
    const std::vector<std::uint32_t> order = SpatialOrder::of(points.positions, grid);
    LargeBuffer<Vector3D> ordered(n);
    forEachPoint(n, 8192, [&](std::size_t i) { ordered[i] = points.positions[order[i]]; });
    const MergedCopies places(std::span<const Vector3D>(ordered.data(), n));
    const std::size_t m = places.count();
    const Vector3D* placePositions = places.positions();
    if (!goOn(10))
        return false;

    // Normals need the rows of neighbours, searched in a tree; the spacing alone is found in the
    // grid's cells, without one (NeighbourSpacing). Either runs while the passes that need no
    // neighbours do: the tree is built on one thread at its top. The place of each point in the
    // order lets the last pass read at random and write in sequence, which costs less than the
    // other way round. A place's normal is known when one of its points has one: the first such
    // point's. Sizing the outputs zeroes them on one thread each.
    std::unique_ptr<KnnIndex> index;
    LargeBuffer<std::uint32_t> rank(n);
    LargeBuffer<Vector3D> normals(needNormals ? m : 0);
    LargeBuffer<std::uint8_t> known(needNormals ? m : 0);
    LargeBuffer<float> spacing(m);
    bool unmeasured = false;
    tbb::parallel_invoke(
        [&] {
            if (needNormals)
                index = std::make_unique<KnnIndex>(placePositions, m, NeighbourRows::leafSize);
            else
                unmeasured = NeighbourSpacing::measure(grid, placePositions, m, spacing.data());
        },
        [&] {
            forEachPoint(n, 8192, [&](std::size_t i) { rank[order[i]] = std::uint32_t(i); });
            // Without normals given, the normals are sized meanwhile: not to be looked at.
            if (needNormals)
                forEachPoint(m, 8192, [&](std::size_t p) {
                    known[p] = normalsGiven && firstKnownNormal(points.normals, order, places, p, normals[p]);
                });
        },
        [&] {
            if (!normalsGiven)
                HugePages::resize(points.normals, n);
        },
        [&] {
            if (!axesGiven)
                HugePages::resize(points.axisOne, n);
        },
        [&] {
            if (!axesGiven)
                HugePages::resize(points.axisTwo, n);
        });
    if (!goOn(35))
        return false;

    const unsigned int k = nOfNeighbours;
    LargeBuffer<std::uint32_t> rows(needNormals ? m * k : 0);
    if (needNormals) {
        const auto pcaNormal = [&](std::size_t p, const std::uint32_t* row) {
            if (!known[p])
                normals[p] = PcaNormal::of(placePositions, row, k);
        };
        unmeasured = NeighbourRows::search(*index, placePositions, m, k, rows.data(), spacing.data(), pcaNormal);
        index.reset();
    }
    if (!goOn(75))
        return false;
    if (needNormals) {
        NormalOrientation::orient(std::span<const Vector3D>(placePositions, m), rows.data(), k,
                                  std::span<const std::uint8_t>(known.data(), m), std::span<Vector3D>(normals.data(), m));
        if (!goOn(90))
            return false;
    }

    const float fallback = needAxes && unmeasured ? NeighbourRows::typicalSpacing(spacing.data(), m) : 1.0f;
    forEachPoint(n, 4096, [&](std::size_t target) {
        const std::uint32_t p = places.placeOf(rank[target]);
        if (needNormals && isUnknown(points.normals[target]))
            points.normals[target] = normals[p];
        if (!needAxes || !SplatAxes::isUnknown(points.axisOne[target], points.axisTwo[target]))
            return;
        float length = points.radii.empty() ? 0.0f : points.radii[target];
        if (!SplatAxes::isUsableRadius(length))
            length = SplatAxes::axisFactor * (spacing[p] > 0.0f ? spacing[p] : fallback);
        SplatAxes::span(points.normals[target], std::clamp(length, SplatAxes::shortestAxis, longest),
                        points.axisOne[target], points.axisTwo[target]);
    });
    return true;
}
