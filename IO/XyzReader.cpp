/*
 * Parses point text in two parallel passes. The first point's line settles whether normals are
 * read, the text is cut into slices at line breaks, each slice is parsed into its own vectors, and
 * these are then copied into one cloud in file order. Slices do not know their line numbers while
 * parsed in parallel, so a faulty one is parsed again in sequence to get the message right.
 */
#include "XyzReader.h"

#include "MemoryBudget.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <tbb/parallel_for.h>

#include <cstring>

namespace {

constexpr std::size_t sliceSize = 1 << 18;

struct Slice
{
    // These point into the caller's text, which must outlive the slices.
    const char* begin = nullptr;
    const char* end = nullptr;
    std::int64_t nOfLines = 0;
    bool failed = false;
    std::vector<Vector3D> positions;
    std::vector<Vector3D> normals;
};

void parseSlice(Slice& slice, bool withNormals, std::int64_t firstLine)
{
    TextScanner lines(slice.begin, slice.end, firstLine);
    const int expected = withNormals ? 6 : 3;
    // A guess at 4 bytes a number, so shorter lines such as "1 2 3" just make the vectors grow.
    slice.positions.reserve(std::size_t(slice.end - slice.begin) / (withNormals ? 24 : 12));
    if (withNormals)
        slice.normals.reserve(slice.positions.capacity());
    while (lines.nextDataLine()) {
        const float x = lines.readFloat(expected);
        const float y = lines.readFloat(expected);
        const float z = lines.readFloat(expected);
        slice.positions.emplace_back(x, y, z);
        if (withNormals) {
            const float nx = lines.readFloat(expected);
            const float ny = lines.readFloat(expected);
            const float nz = lines.readFloat(expected);
            slice.normals.emplace_back(nx, ny, nz);
        }
    }
    slice.nOfLines = lines.getNextLineNumber() - firstLine;
}

std::vector<Slice> cutIntoSlices(const char* begin, const char* end)
{
    std::vector<Slice> slices;
    const char* p = begin;
    while (p < end) {
        // The cut moves on to just past the next newline, so no line is split between slices and a
        // very long line makes its slice longer.
        const char* stop = std::size_t(end - p) <= sliceSize ? end : p + sliceSize;
        if (stop < end) {
            const void* newline = std::memchr(stop, '\n', std::size_t(end - stop));
            stop = newline ? static_cast<const char*>(newline) + 1 : end;
        }
        Slice slice;
        slice.begin = p;
        slice.end = stop;
        slices.push_back(std::move(slice));
        p = stop;
    }
    return slices;
}

bool firstPointHasNormals(const char* data, std::size_t size)
{
    TextScanner lines(data, data + size);
    if (!lines.nextDataLine())
        throw ReadError(QStringLiteral("the file holds no points"));
    const int n = lines.countTokens();
    // Reading three numbers from a line with fewer is sure to throw, with the scanner's own
    // message. Four or five numbers count as a point without normals.
    if (n < 3) {
        for (int i = 0; i < 3; ++i)
            lines.readFloat(3);
    }
    return n >= 6;
}

} // namespace

PointCloud XyzReader::read(const char* data, std::size_t size)
{
    const bool withNormals = firstPointHasNormals(data, size);
    // The slices take about as much as the text.
    MemoryBudget::require(size);
    std::vector<Slice> slices = cutIntoSlices(data, data + size);
    tbb::parallel_for(std::size_t(0), slices.size(), [&](std::size_t i) {
        try {
            parseSlice(slices[i], withNormals, 1);
        } catch (const ReadError&) {
            slices[i].failed = true;
        }
    });
    // On a fault, parse the first failing slice again, now knowing its first line number.
    std::int64_t firstLine = 1;
    std::size_t total = 0;
    for (Slice& slice : slices) {
        if (slice.failed)
            parseSlice(slice, withNormals, firstLine);
        firstLine += slice.nOfLines;
        total += slice.positions.size();
    }

    MemoryBudget::requireForPoints(total);
    PointCloud cloud;
    cloud.positions.resize(total);
    if (withNormals)
        cloud.normals.resize(total);
    // Running sums give each slice its own range: sizes 3, 5 and 2 make 0, 3, 8, 10. The ranges do
    // not overlap, so the copies need no locks.
    std::vector<std::size_t> offsets(slices.size() + 1, 0);
    for (std::size_t i = 0; i < slices.size(); ++i)
        offsets[i + 1] = offsets[i] + slices[i].positions.size();
    tbb::parallel_for(std::size_t(0), slices.size(), [&](std::size_t i) {
        std::copy(slices[i].positions.begin(), slices[i].positions.end(), cloud.positions.begin() + std::ptrdiff_t(offsets[i]));
        if (withNormals)
            std::copy(slices[i].normals.begin(), slices[i].normals.end(), cloud.normals.begin() + std::ptrdiff_t(offsets[i]));
    });
    return cloud;
}
