/*
 * Computes a nearest-neighbour spacing for each point from a sorted grid, falling back to a tree
 * only for what the grid cannot settle. Codes are taken once; comparing consecutive codes gives
 * the level at which each point starts a cell, and from these bytes any level's cells can be
 * listed without sorting. A LevelSearch measures points against the cells around their own and
 * returns the unsettled ones, which become the input of the next coarser level. It all rests on
 * the points being in ascending code order, so that a cell is one unbroken run of indices.
 */
#include "NeighbourSpacing.h"

#include "KnnIndex.h"
#include "LargeBuffer.h"
#include "NeighbourRows.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// One more than spacingNeighbour, because the point itself is among the candidates at distance 0
// and takes the first place.
constexpr unsigned int k = NeighbourRows::spacingNeighbour + 1;
constexpr float infinity = std::numeric_limits<float>::infinity();
// Larger than any level, so a test such as startLevel[i] <= level fails for copies and they join
// the cell of the point before them.
constexpr std::uint8_t never = 255;

// The k smallest squared distances offered, ascending.
struct Nearest
{
    // Only the first count entries are set; the rest hold no value and must not be read.
    std::array<float, k> d;
    unsigned int count = 0;

    // Infinite until k distances are in, so a search that found too few points cannot pass a
    // finite bound in settle.
    float worst() const { return count == k ? d[k - 1] : infinity; }
    void offer(float x)
    {
        // A tie with the largest kept changes nothing, so it is turned away; written as a
        // negation, the test also rejects NaN.
        if (count == k && !(x < d[k - 1]))
            return;
        // While there is room the list grows by one; once full, the largest is overwritten. With
        // {0, 2, 5} kept and 3 offered, i starts at 3, the 5 moves up, and 3 lands at index 2: {0,
        // 2, 3, 5}.
        unsigned int i = count < k ? count++ : k - 1;
        for (; i > 0 && d[i - 1] > x; --i)
            d[i] = d[i - 1];
        d[i] = x;
    }
    // What NeighbourRows makes of the same distances.
    float spacing() const
    {
        // A single entry is the point itself, so there is no neighbour to measure to.
        if (count < 2)
            return 0.0f;
        // With fewer than k points found this is the farthest of them: count 4 reads d[3].
        const float s = std::sqrt(d[std::min(NeighbourRows::spacingNeighbour, count - 1)]);
        return s > 0.0f ? s : std::sqrt(d[count - 1]);
    }
};

// Packs bits 0, 3, 6 and so on of v into its low 21 bits, dropping the two other axes' bits with
// the first mask. Each step halves the gaps by folding groups together: binary 1001 becomes 1011
// after the first xor and 11 after its mask.
std::uint64_t compactBits(std::uint64_t v)
{
    v &= 0x1249249249249249ULL;
    v = (v ^ (v >> 2)) & 0x10c30c30c30c30c3ULL;
    v = (v ^ (v >> 4)) & 0x100f00f00f00f00fULL;
    v = (v ^ (v >> 8)) & 0x1f0000ff0000ffULL;
    v = (v ^ (v >> 16)) & 0x1f00000000ffffULL;
    v = (v ^ (v >> 32)) & 0x1fffff;
    return v;
}

// The occupied cells of one level of the grid: their codes and where their runs of points start.
struct Level
{
    int level = 0;
    // A key is a code shifted right by three times this. With axisBits 10, level 8 has shift 2:
    // keys drop 6 code bits and a cell is 4 finest cells wide.
    int shift = 0; // code bits below the level's, per axis
    std::vector<std::uint64_t> keys;
    // The extra last entry is the number of points, so cell c is the run from starts[c] up to, not
    // including, starts[c + 1], for the last cell too.
    std::vector<std::uint32_t> starts; // keys.size() + 1 entries

    // The cell holding point i.
    std::size_t cellOf(std::uint32_t i) const
    {
        // starts[0] is 0, so the bound is at least 1 and the subtraction cannot wrap. With starts
        // {0, 4, 9}, point 4 gives bound 2, hence cell 1.
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    }
    // The first cell whose key is not below key, searched outwards from cell near.
    std::size_t lowerBound(std::uint64_t key, std::size_t near) const
    {
        // Doubling steps bracket the answer before the binary search, so a key close to near costs
        // few probes. Throughout, keys before low are below key, and high is either the end or a
        // key not below it. From near 10 to an answer at 15, the probes 11, 12, 14 and 18 leave 15
        // to 18.
        std::size_t low = 0, high = keys.size();
        if (near < keys.size() && keys[near] < key) {
            std::size_t step = 1;
            low = near + 1;
            while (near + step < keys.size() && keys[near + step] < key) {
                low = near + step + 1;
                step *= 2;
            }
            high = std::min(keys.size(), near + step);
        } else if (near < keys.size()) {
            std::size_t step = 1;
            high = near;
            while (step <= near && keys[near - step] >= key) {
                high = near - step;
                step *= 2;
            }
            // When the step would pass the front, nothing is known to be below key, so the search
            // runs from cell 0.
            low = step <= near ? near - step + 1 : 0;
        }
        return std::size_t(std::lower_bound(keys.begin() + std::ptrdiff_t(low), keys.begin() + std::ptrdiff_t(high), key) -
                           keys.begin());
    }
};

// The coarsest level at which each point starts a new cell (never for copies of a code).
LargeBuffer<std::uint8_t> startLevels(const std::uint64_t* codes, std::size_t n, int axisBits)
{
    LargeBuffer<std::uint8_t> starts(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const std::uint64_t differ = i == 0 ? 0 : codes[i - 1] ^ codes[i];
            // Two codes fall in different cells once the shift keeps their highest differing bit.
            // If that is bit 7 and axisBits is 10, the level is 10 - 7 / 3 = 8: level 8 drops 6
            // bits and tells them apart, level 7 drops 9 and does not. Point 0 starts a cell at
            // every level.
            starts[i] = i == 0 ? 0 : differ == 0 ? never : std::uint8_t(axisBits - (std::bit_width(differ) - 1) / 3);
        }
    });
    return starts;
}

// The finest level at which the cells hold cellFill points on average.
int finestLevel(const std::uint8_t* startLevel, std::size_t n, int axisBits, double cellFill)
{
    using Counts = std::array<std::size_t, 23>;
    // Counts how many points first start a cell at each level. Copies are clamped into the last
    // bucket, past the levels that three axes can have in a 64-bit code.
    const Counts counts = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384), Counts{},
        [&](const tbb::blocked_range<std::size_t>& r, Counts c) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                ++c[std::min<std::size_t>(startLevel[i], 22)];
            return c;
        },
        [](Counts a, const Counts& b) {
            for (std::size_t l = 0; l < a.size(); ++l)
                a[l] += b[l];
            return a;
        });
    int best = 0;
    std::size_t cells = 0;
    for (int level = 0; level <= axisBits; ++level) {
        // A cell start at one level is a start at all finer ones, so the running sum is the number
        // of occupied cells. It never falls, so the last level to pass is the finest: 1000 points
        // at a fill of 3 allow 333 cells. If none passes, level 0 is used.
        cells += counts[std::size_t(level)];
        if (double(n) >= cellFill * double(cells))
            best = level;
    }
    return best;
}

// Lists a level's cells in two parallel passes over the same chunks: the first counts the starts
// in each, the running sum turns the counts into offsets, and the second writes. Each chunk then
// fills its own slots, in point order, so the keys come out ascending as lowerBound needs.
Level levelOf(int level, int axisBits, const std::uint64_t* codes, const std::uint8_t* startLevel, std::size_t n)
{
    Level result;
    result.level = level;
    result.shift = axisBits - level;
    constexpr std::size_t chunk = 65536;
    const std::size_t nOfChunks = (n + chunk - 1) / chunk;
    std::vector<std::size_t> firstCell(nOfChunks + 1, 0);
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t count = 0;
        for (std::size_t i = c * chunk; i < std::min(n, (c + 1) * chunk); ++i)
            count += startLevel[i] <= level ? 1 : 0;
        firstCell[c + 1] = count;
    });
    for (std::size_t c = 0; c < nOfChunks; ++c)
        firstCell[c + 1] += firstCell[c];
    result.keys.resize(firstCell[nOfChunks]);
    result.starts.resize(firstCell[nOfChunks] + 1);
    result.starts.back() = std::uint32_t(n);
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t cell = firstCell[c];
        for (std::size_t i = c * chunk; i < std::min(n, (c + 1) * chunk); ++i)
            if (startLevel[i] <= level) {
                result.starts[cell] = std::uint32_t(i);
                result.keys[cell++] = codes[i] >> (3 * result.shift);
            }
    });
    return result;
}

// Measures the points of one level's cells, in ascending order, and returns those it cannot
// settle: where a point outside the cells around its own could be nearer than the distance found.
class LevelSearch
{
public:
    // Grid and level are held by reference and must outlive the search. lengthPerCell is computed
    // from cellSize, so cellSize has to stay declared before it.
    LevelSearch(const SpatialOrder::Grid& grid, const Level& level, const Vector3D* points, float* spacing)
        : grid(grid), level(level), points(points), spacing(spacing),
          lastCell(grid.lastCell() >> level.shift), cellSize(double(std::uint64_t(1) << level.shift)),
          lengthPerCell(grid.scale > 0.0 ? cellSize / grid.scale : 0.0)
    {
    }

    // pointAt must give ascending point indices: points of one cell then follow each other and
    // share one gathering of candidates.
    template <class PointAt>
    std::vector<std::uint32_t> run(std::size_t count, const PointAt& pointAt) const
    {
        tbb::enumerable_thread_specific<std::vector<std::uint32_t>> open;
        tbb::enumerable_thread_specific<Candidates> gathered;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::uint32_t>& left = open.local();
            // No cell yet. The thread's candidates may be left over from another range, so the
            // first point here must gather afresh.
            std::size_t cell = level.keys.size();
            Candidates& candidates = gathered.local();
            for (std::size_t j = r.begin(); j != r.end(); ++j) {
                const std::uint32_t i = pointAt(j);
                if (cell == level.keys.size() || i < level.starts[cell] || i >= level.starts[cell + 1]) {
                    // Mostly the next point is in the following cell, which saves the binary
                    // search; the first test keeps starts[cell + 2] within the array.
                    const bool next = cell + 1 < level.keys.size() && i >= level.starts[cell + 1] && i < level.starts[cell + 2];
                    cell = next ? cell + 1 : level.cellOf(i);
                    gather(rangesAround(cell), candidates);
                }
                if (!settle(i, cell, candidates))
                    left.push_back(i);
            }
        });
        std::vector<std::uint32_t> all;
        for (const std::vector<std::uint32_t>& part : open)
            all.insert(all.end(), part.begin(), part.end());
        // Which thread held which points varies from run to run; sorting removes that and restores
        // the ascending order the next level relies on.
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    // The runs of points of the occupied cells around one, its own among them.
    struct Ranges
    {
        std::array<std::uint32_t, 27> begin, end;
        unsigned int count;
    };

    // Their points, coordinate by coordinate, so that the distances to all of them are computed
    // a few lanes at a time.
    struct Candidates
    {
        std::vector<float> x, y, z, squaredDistances;
    };

    void gather(const Ranges& ranges, Candidates& candidates) const
    {
        candidates.x.clear();
        candidates.y.clear();
        candidates.z.clear();
        for (unsigned int r = 0; r < ranges.count; ++r)
            for (std::uint32_t j = ranges.begin[r]; j != ranges.end[r]; ++j) {
                candidates.x.push_back(points[j].x);
                candidates.y.push_back(points[j].y);
                candidates.z.push_back(points[j].z);
            }
        candidates.squaredDistances.resize(candidates.x.size());
    }

    // Axis c owns bits c, c + 3, c + 6 and so on of a key, matching the shift by c after
    // spreadBits in rangesAround.
    std::uint64_t axisIndex(std::uint64_t key, int c) const { return compactBits(key >> c); }

    Ranges rangesAround(std::size_t cell) const
    {
        const std::uint64_t key = level.keys[cell];
        // Each axis's three indices spread once; a neighbour's key is one from each, or'ed.
        std::array<std::array<std::uint64_t, 3>, 3> spread{};
        std::array<unsigned int, 3> nOfIndices{};
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t centre = axisIndex(key, c);
            // Clipped at the grid's faces: a corner cell has two indices per axis and so 8 wanted
            // cells instead of 27.
            for (std::uint64_t at = centre == 0 ? 0 : centre - 1; at <= std::min(centre + 1, lastCell); ++at)
                spread[std::size_t(c)][nOfIndices[std::size_t(c)]++] = SpatialOrder::spreadBits(at) << c;
        }
        std::array<std::uint64_t, 27> wanted{};
        unsigned int nOfWanted = 0;
        for (unsigned int iz = 0; iz < nOfIndices[2]; ++iz)
            for (unsigned int iy = 0; iy < nOfIndices[1]; ++iy)
                for (unsigned int ix = 0; ix < nOfIndices[0]; ++ix)
                    wanted[nOfWanted++] = spread[0][ix] | spread[1][iy] | spread[2][iz];
        std::sort(wanted.begin(), wanted.begin() + nOfWanted);
        // In ascending order, each search starts where the one before ended.
        Ranges ranges{};
        std::size_t from = cell;
        for (unsigned int w = 0; w < nOfWanted; ++w) {
            from = level.lowerBound(wanted[w], from);
            // The remaining keys are larger still, so none of them is occupied either.
            if (from == level.keys.size())
                break;
            if (level.keys[from] != wanted[w])
                continue;
            ranges.begin[ranges.count] = level.starts[from];
            ranges.end[ranges.count++] = level.starts[from + 1];
        }
        return ranges;
    }

    // Where point i lies in its cell, per axis from 0 to 1.
    std::array<double, 3> placeInCell(std::uint32_t i, std::size_t cell) const
    {
        std::array<double, 3> f{};
        for (int c = 0; c < 3; ++c)
            f[std::size_t(c)] = grid.cellCoordinate(points[i], c) / cellSize - double(axisIndex(level.keys[cell], c));
        return f;
    }

    // How far the point is from the outside of the cells around its own: there are no points
    // beyond the grid's faces.
    double margin(const std::array<double, 3>& f, std::size_t cell) const
    {
        // Without a length there is no bound to apply. Returning here also avoids infinity times
        // 0, a NaN that would leave the point unsettled.
        if (!(lengthPerCell > 0.0))
            return std::numeric_limits<double>::infinity();
        double inCells = std::numeric_limits<double>::infinity();
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t index = axisIndex(level.keys[cell], c);
            // The cells searched reach one whole cell beyond the point's own on either side. At f
            // = 0.25 that is 1.25 cells downwards and 1.75 upwards, so 1.25 counts.
            if (index > 0)
                inCells = std::min(inCells, 1.0 + f[std::size_t(c)]);
            if (index < lastCell)
                inCells = std::min(inCells, 2.0 - f[std::size_t(c)]);
        }
        return inCells * lengthPerCell;
    }

    // Rounding slack, far above that of the distances and far below the spacing.
    static constexpr double slack = 1.0 - 1e-5;

    bool settle(std::uint32_t i, std::size_t cell, Candidates& candidates) const
    {
        const Vector3D& p = points[i];
        const std::size_t count = candidates.x.size();
        const float* x = candidates.x.data();
        const float* y = candidates.y.data();
        const float* z = candidates.z.data();
        float* d = candidates.squaredDistances.data();
        // Summed as nanoflann sums them, so that the distances are the tree's bit for bit.
        for (std::size_t j = 0; j < count; ++j) {
            const float dx = p.x - x[j], dy = p.y - y[j], dz = p.z - z[j];
            d[j] = dx * dx + dy * dy + dz * dz;
        }
        Nearest nearest;
        for (std::size_t j = 0; j < count; ++j)
            nearest.offer(d[j]);
        const double reach = margin(placeInCell(i, cell), cell) * slack;
        // A point outside lies at least reach away, so it cannot lower the k-th distance. With
        // fewer than k candidates worst is infinite, which passes only if reach is infinite too,
        // when the cells around hold all the points. On failure spacing[i] stays unwritten for a
        // later pass.
        if (!(double(nearest.worst()) <= reach * reach))
            return false;
        spacing[i] = nearest.spacing();
        return true;
    }

    const SpatialOrder::Grid& grid;
    const Level& level;
    const Vector3D* points;
    float* spacing;
    std::uint64_t lastCell;
    double cellSize;
    double lengthPerCell;
};

// Goes through Nearest like the grid search, so both ways turn distances into a spacing by the
// same rule. The tree is built over all n points, not just the open ones, since any of them may be
// a neighbour.
void searchInTree(const Vector3D* points, std::size_t n, const std::vector<std::uint32_t>& open, float* spacing)
{
    const KnnIndex index(points, n, NeighbourRows::leafSize);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, open.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint32_t> found;
        std::vector<float> squaredDistances;
        for (std::size_t j = r.begin(); j != r.end(); ++j) {
            index.search(points[open[j]], k, found, squaredDistances);
            Nearest nearest;
            for (float d : squaredDistances)
                nearest.offer(d);
            spacing[open[j]] = nearest.spacing();
        }
    });
}

} // namespace

bool NeighbourSpacing::measure(const SpatialOrder::Grid& grid, const Vector3D* points, std::size_t n, float* spacing,
                               double cellFill)
{
    if (n == 0)
        return false;
    LargeBuffer<std::uint64_t> codes(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            codes[i] = grid.code(points[i]);
    });
    const LargeBuffer<std::uint8_t> startLevel = startLevels(codes.data(), n, grid.axisBits);
    const int finest = finestLevel(startLevel.data(), n, grid.axisBits, cellFill);

    std::vector<std::uint32_t> open;
    // Each step back doubles the cell width and so the reach. Finest level 1 gives only levels 1
    // and 0.
    for (int step = 0; step < nOfLevels && finest - step >= 0; ++step) {
        const Level level = levelOf(finest - step, grid.axisBits, codes.data(), startLevel.data(), n);
        const LevelSearch search(grid, level, points, spacing);
        // Only the first pass takes every point. Later ones read the old open list while they run;
        // it is replaced once run has returned.
        if (step == 0)
            open = search.run(n, [](std::size_t j) { return std::uint32_t(j); });
        else
            open = search.run(open.size(), [&open](std::size_t j) { return open[j]; });
        if (open.empty())
            break;
    }
    if (!open.empty())
        searchInTree(points, n, open, spacing);

    // By now every spacing has been written, by a level or by the tree. A range stops at its first
    // zero, as one is enough.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384), false,
        [&](const tbb::blocked_range<std::size_t>& r, bool zero) {
            for (std::size_t i = r.begin(); i != r.end() && !zero; ++i)
                zero = spacing[i] == 0.0f;
            return zero;
        },
        [](bool a, bool b) { return a || b; });
}
