/*
 * Turns the bytes of a LAS file into a point cloud with positions, colours if the format has them,
 * and a warning when single precision is too coarse. The header is parsed first, and its check
 * that all records lie within the file is what lets the later passes read without bounds checks.
 * Positions are sized before the colours, which take their count from them. The parallel loops
 * write only to the elements of their own range and need no locks.
 */
#include "LasReader.h"

#include "LasHeader.h"
#include "MemoryBudget.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Points per range below which TBB does not split further, so that scheduling stays cheap beside
// the work.
constexpr std::size_t grain = 8192;

// Copies the bytes because a record can start at any address, aligned or not.
template <class T>
T load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

void readPositions(const LasHeader& header, const unsigned char* points, PointCloud& cloud)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cloud.positions.size(), grain), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            // Steps by the file's record length, which may exceed the format's minimum. The sum is
            // done in double and narrowed last: a stored 123456 with scale 0.01 and offset 1000
            // gives 2234.56.
            const unsigned char* record = points + i * header.recordLength;
            for (int c = 0; c < 3; ++c)
                cloud.positions[i][c] = float(double(load<std::int32_t>(record + 4 * c)) * header.scale[c] + header.offset[c]);
        }
    });
}

std::uint16_t largestColourValue(const LasHeader& header, const unsigned char* points, std::size_t n, std::size_t at)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, grain), std::uint16_t(0),
        [&](const tbb::blocked_range<std::size_t>& range, std::uint16_t largest) {
            for (std::size_t i = range.begin(); i < range.end(); ++i)
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, load<std::uint16_t>(points + i * header.recordLength + at + 2 * std::size_t(c)));
            return largest;
        },
        [](std::uint16_t a, std::uint16_t b) { return std::max(a, b); });
}

void readColours(const LasHeader& header, const unsigned char* points, PointCloud& cloud)
{
    const int at = LasHeader::colourOffsetOf(header.pointFormat);
    if (at < 0)
        return;
    const std::size_t n = cloud.positions.size();
    // One shift for the whole file, so that colours stay comparable: if no value exceeds 255 they
    // are taken as 8-bit and kept, otherwise the high byte is used, 65280 becoming 255.
    const int shift = largestColourValue(header, points, n, std::size_t(at)) > 255 ? 8 : 0;
    cloud.colors.resize(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            const unsigned char* rgb = points + i * header.recordLength + at;
            cloud.colors[i] = qRgb(load<std::uint16_t>(rgb) >> shift, load<std::uint16_t>(rgb + 2) >> shift,
                                   load<std::uint16_t>(rgb + 4) >> shift);
        }
    });
}

// Float keeps 24 bits: coordinates far from 0 (map coordinates, say) lose the file's resolution.
// The header's bounds say how far; bounds that are no numbers say nothing.
void warnOfLostResolution(const LasHeader& header, PointCloud& cloud)
{
    double lost = 0, farthest = 0;
    for (int c = 0; c < 3; ++c) {
        const double largest = std::max(std::abs(header.high[c]), std::abs(header.low[c]));
        if (!std::isfinite(largest) || largest < 1)
            continue;
        // The gap between neighbouring floats at that size: for 500000, ilogb gives 18 and the
        // step is 2^-5 = 0.03125, coarser than a scale of 0.01 but not than 0.1.
        const double step = std::ldexp(1.0, std::ilogb(largest) - 23);
        if (step > std::abs(header.scale[c])) {
            lost = std::max(lost, step);
            farthest = std::max(farthest, largest);
        }
    }
    if (lost > 0)
        cloud.warnings << QStringLiteral("coordinates up to %1 are kept in single precision, to steps of %2, coarser than "
                                         "the file's resolution")
                              .arg(farthest).arg(lost);
}

} // namespace

PointCloud LasReader::read(const char* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const LasHeader header = LasHeader::parse(bytes, size);
    PointCloud cloud;
    // Asked before the resize, so that a cloud too large for the budget is refused before its
    // memory is taken.
    MemoryBudget::requireForPoints(std::size_t(header.nOfPoints));
    cloud.positions.resize(std::size_t(header.nOfPoints));
    const unsigned char* points = bytes + header.pointDataOffset;
    readPositions(header, points, cloud);
    readColours(header, points, cloud);
    warnOfLostResolution(header, cloud);
    return cloud;
}
