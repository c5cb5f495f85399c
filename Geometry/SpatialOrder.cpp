#include "SpatialOrder.h"

#include "LargeBuffer.h"
#include "PointSet.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace {

// Sorts keys that agree above highBit: by their top digit into buckets, which are then sorted
// each on its own, in parallel, and while they fit the cache.
void sortKeys(std::uint64_t* keys, std::uint64_t* scratch, std::size_t n, int highBit)
{
    constexpr std::size_t smallEnough = 16384;
    if (n <= smallEnough || highBit <= 0) {
        std::sort(keys, keys + n);
        return;
    }
    constexpr int digitBits = 8;
    constexpr std::size_t nOfDigits = std::size_t(1) << digitBits;
    const int shift = std::max(0, highBit - digitBits);
    const auto digit = [shift](std::uint64_t key) { return std::size_t(key >> shift) & (nOfDigits - 1); };
    const std::size_t nOfChunks = std::clamp<std::size_t>(n / smallEnough, 1, 64);
    const auto chunkBegin = [&](std::size_t c) { return c * n / nOfChunks; };
    std::vector<std::size_t> next(nOfChunks * nOfDigits, 0);
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t* count = next.data() + c * nOfDigits;
        for (std::size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
            ++count[digit(keys[i])];
    });
    std::vector<std::size_t> bucketStart(nOfDigits + 1, 0);
    std::size_t total = 0;
    for (std::size_t d = 0; d < nOfDigits; ++d) {
        bucketStart[d] = total;
        for (std::size_t c = 0; c < nOfChunks; ++c) {
            const std::size_t count = next[c * nOfDigits + d];
            next[c * nOfDigits + d] = total;
            total += count;
        }
    }
    bucketStart[nOfDigits] = total;
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t* slot = next.data() + c * nOfDigits;
        for (std::size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
            scratch[slot[digit(keys[i])]++] = keys[i];
    });
    tbb::parallel_for(std::size_t(0), nOfDigits, [&](std::size_t d) {
        const std::size_t begin = bucketStart[d], size = bucketStart[d + 1] - begin;
        std::copy(scratch + begin, scratch + begin + size, keys + begin);
        sortKeys(keys + begin, scratch + begin, size, shift);
    });
}

// The bits of a coordinate with -0 turned into +0: equal places get equal keys, and the order is
// total even for NaN.
std::uint32_t placeBits(float v)
{
    return std::bit_cast<std::uint32_t>(v + 0.0f);
}

// Within each run of keys with the same Morton code, points at the same place next to each other,
// each place's points by index. Runs are sorted in parallel, each by the stretch it starts in.
void sortCellsByPlace(std::uint64_t* keys, std::size_t n, int indexBits, const Vector3D* positions)
{
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
    const auto before = [&](std::uint64_t a, std::uint64_t b) {
        const Vector3D& p = positions[a & indexMask];
        const Vector3D& q = positions[b & indexMask];
        for (int c = 0; c < 3; ++c)
            if (placeBits(p[c]) != placeBits(q[c]))
                return placeBits(p[c]) < placeBits(q[c]);
        return a < b;
    };
    const auto sameCell = [&](std::size_t i, std::size_t j) { return keys[i] >> indexBits == keys[j] >> indexBits; };
    // First where each stretch's runs start, then the runs sorted: no stretch reads what another sorts.
    constexpr std::size_t stretch = 16384;
    const std::size_t nOfStretches = (n + stretch - 1) / stretch;
    std::vector<std::size_t> runsFrom(nOfStretches + 1, n);
    tbb::parallel_for(std::size_t(0), nOfStretches, [&](std::size_t s) {
        std::size_t begin = s * stretch;
        while (begin > 0 && begin < n && sameCell(begin, begin - 1))
            ++begin;
        runsFrom[s] = begin;
    });
    tbb::parallel_for(std::size_t(0), nOfStretches, [&](std::size_t s) {
        for (std::size_t begin = runsFrom[s]; begin < runsFrom[s + 1];) {
            std::size_t end = begin + 1;
            while (end < runsFrom[s + 1] && sameCell(end, begin))
                ++end;
            if (end - begin > 1)
                std::sort(keys + begin, keys + end, before);
            begin = end;
        }
    });
}

} // namespace

bool SpatialOrder::samePlace(const Vector3D& a, const Vector3D& b)
{
    return placeBits(a.x) == placeBits(b.x) && placeBits(a.y) == placeBits(b.y) && placeBits(a.z) == placeBits(b.z);
}

std::uint64_t SpatialOrder::spreadBits(std::uint64_t v)
{
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

double SpatialOrder::Grid::cellCoordinate(const Vector3D& p, int c) const
{
    // Clamped: rounding may step past the last cell, and a NaN becomes cell 0.
    return std::min(double(lastCell()), std::max(0.0, (double(p[c]) - low[c]) * scale));
}

std::uint64_t SpatialOrder::Grid::code(const Vector3D& p) const
{
    std::uint64_t code = 0;
    for (int c = 0; c < 3; ++c)
        code |= spreadBits(std::uint64_t(cellCoordinate(p, c))) << c;
    return code;
}

SpatialOrder::Grid SpatialOrder::gridFor(const std::vector<Vector3D>& positions)
{
    Grid grid;
    const std::size_t n = positions.size();
    if (n == 0)
        return grid;
    const PointSet::Box box = PointSet::boxAround(positions);
    // In double: the box of a far-flung model may be wider than a float can say.
    double extent = 0.0;
    for (int c = 0; c < 3; ++c) {
        grid.low[c] = box.low[c];
        extent = std::max(extent, double(box.high[c]) - double(box.low[c]));
    }
    // Key: the Morton code above the point's index, so one 64-bit sort orders both; the code gets
    // what the index leaves, which is still far finer than the cache needs.
    const int indexBits = std::bit_width(n - 1);
    grid.axisBits = std::min(21, (64 - indexBits) / 3);
    grid.scale = extent > 0.0 ? double(grid.lastCell()) / extent : 0.0;
    return grid;
}

std::vector<std::uint32_t> SpatialOrder::of(const std::vector<Vector3D>& positions)
{
    return of(positions, gridFor(positions));
}

std::vector<std::uint32_t> SpatialOrder::of(const std::vector<Vector3D>& positions, const Grid& grid)
{
    const std::size_t n = positions.size();
    if (n == 0)
        return {};
    const int indexBits = std::bit_width(n - 1);
    LargeBuffer<std::uint64_t> keys(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            keys[i] = grid.code(positions[i]) << indexBits | i;
    });
    {
        LargeBuffer<std::uint64_t> scratch(n);
        sortKeys(keys.data(), scratch.data(), n, indexBits + 3 * grid.axisBits);
    }
    sortCellsByPlace(keys.data(), n, indexBits, positions.data());
    std::vector<std::uint32_t> order(n);
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            order[i] = std::uint32_t(keys[i] & indexMask);
    });
    return order;
}
