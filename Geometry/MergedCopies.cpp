/*
 * Places are counted first, which settles whether tables are needed and how large they are. If
 * there are copies, a parallel prefix sum numbers the place of each point, and a second loop uses
 * those numbers to record where each place starts and its position. All passes rely on
 * startsPlace(), so they agree on where places begin.
 */
#include "MergedCopies.h"

#include "SpatialOrder.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_scan.h>

namespace {

constexpr std::size_t grain = 16384;

// Whether point i starts a place of its own.
bool startsPlace(std::span<const Vector3D> ordered, std::size_t i)
{
    // Compares with the previous point only, which suffices because copies are neighbours in the
    // order.
    return i == 0 || !SpatialOrder::samePlace(ordered[i], ordered[i - 1]);
}

std::size_t countPlaces(std::span<const Vector3D> ordered)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, ordered.size(), grain), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t>& r, std::size_t count) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                count += startsPlace(ordered, i) ? 1 : 0;
            return count;
        },
        [](std::size_t a, std::size_t b) { return a + b; });
}

} // namespace

// The initializers rely on the members' declaration order: nOfPlaces must be known before the
// tables are sized. Empty input has no copies either, so the tables stay empty.
MergedCopies::MergedCopies(std::span<const Vector3D> ordered)
    : ordered(ordered), nOfPoints(ordered.size()), nOfPlaces(countPlaces(ordered)),
      place(nOfPlaces < nOfPoints ? nOfPoints : 0), start(nOfPlaces < nOfPoints ? nOfPlaces + 1 : 0),
      placePositions(nOfPlaces < nOfPoints ? nOfPlaces : 0)
{
    if (!withCopies())
        return;
    // Each point's place is the number of places started before it: a prefix sum.
    tbb::parallel_scan(
        tbb::blocked_range<std::size_t>(0, nOfPoints, grain), std::uint32_t(0),
        [&](const tbb::blocked_range<std::size_t>& r, std::uint32_t started, bool isFinal) {
            // The scan may visit a range twice, first only to count; started includes all earlier
            // ranges only when isFinal is set. Points A A B C C give started 1 1 2 3 3 and places
            // 0 0 1 2 2. Point 0 always starts a place, so started - 1 cannot wrap.
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                started += startsPlace(ordered, i) ? 1 : 0;
                if (isFinal)
                    place[i] = started - 1;
            }
            return started;
        },
        [](std::uint32_t a, std::uint32_t b) { return a + b; });
    // Needs the finished place table. Each place has exactly one starting point, so no two threads
    // write the same entry.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfPoints, grain), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            if (startsPlace(ordered, i)) {
                start[place[i]] = std::uint32_t(i);
                placePositions[place[i]] = ordered[i];
            }
    });
    // Closes the last place, so that firstPoint(p + 1) works for it: A A B C C gives start 0 2 3
    // 5.
    start[nOfPlaces] = std::uint32_t(nOfPoints);
}
