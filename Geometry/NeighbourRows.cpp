/*
 * Looks up each point's nearest neighbours in a tree and stores them as fixed-width rows, with a
 * local spacing read from the same distances. The convenience entry sizes the arrays, builds the
 * index and hands raw pointers to the parallel search, whose blocks write to disjoint rows. The
 * median of the positive spacings then serves points that have none.
 */
#include "NeighbourRows.h"

#include "KnnIndex.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>

NeighbourRows NeighbourRows::find(const std::vector<Vector3D>& positions, unsigned int k)
{
    const std::size_t n = positions.size();
    NeighbourRows result;
    result.k = k;
    result.indices.resize(n * k);
    result.spacing.resize(n);
    const KnnIndex index(positions.data(), n, leafSize);
    search(index, positions.data(), n, k, result.indices.data(), result.spacing.data());
    return result;
}

// perPoint is called from several threads at once, for different i, so it must guard any state it
// shares; spacing[i] is already set by then.
bool NeighbourRows::search(const KnnIndex& index, const Vector3D* points, std::size_t n, unsigned int k,
                           std::uint32_t* rows, float* spacing, const PerPoint& perPoint)
{
    std::atomic<bool> unmeasured{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint32_t> found;
        std::vector<float> squaredDistances;
        bool zero = false;
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            index.search(points[i], k, found, squaredDistances);
            std::uint32_t* row = rows + i * k;
            const std::size_t m = found.size();
            std::copy(found.begin(), found.end(), row);
            // Padding keeps the stride at k: with k = 8 and m = 3, entries 3 to 7 hold i.
            std::fill(row + m, row + k, std::uint32_t(i));
            float s = 0.0f;
            if (m > 1) {
                // With m = 4 this reads entry 3, the farthest found.
                s = std::sqrt(squaredDistances[std::min<std::size_t>(spacingNeighbour, m - 1)]);
                if (s == 0.0f)
                    s = std::sqrt(squaredDistances[m - 1]);
            }
            spacing[i] = s;
            zero = zero || s == 0.0f;
            if (perPoint)
                perPoint(i, row);
        }
        // One store per block, not per point, keeps threads from contending for the flag.
        if (zero)
            unmeasured.store(true, std::memory_order_relaxed);
    });
    return unmeasured.load();
}

float NeighbourRows::typicalSpacing(const float* spacing, std::size_t n)
{
    std::vector<float> positive;
    for (std::size_t i = 0; i < n; ++i)
        if (spacing[i] > 0.0f)
            positive.push_back(spacing[i]);
    if (positive.empty())
        return 1.0f;
    // An even count takes the upper middle: 1, 2, 3, 4 gives 3.
    std::nth_element(positive.begin(), positive.begin() + std::ptrdiff_t(positive.size() / 2), positive.end());
    return positive[positive.size() / 2];
}
