#include "PointRenderer.h"

#include "DetailLevels.h"
#include "FloatLanes.h"
#include "FrameBuffer.h"
#include "PointProjector.h"
#include "RenderCamera.h"
#include "SquareBins.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Slots projected at a time, before their squares go into the bins: they stay in the first-level
// cache meanwhile.
constexpr std::uint32_t binningBatch = 1024;

} // namespace

struct PointRenderer::ThreadBuffers
{
    struct Projection
    {
        SquareBins bins;
        std::vector<ScreenSquare> batch;
    };
    tbb::enumerable_thread_specific<Projection> projections;
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> tiles;
};

PointRenderer::PointRenderer(RenderView* view) : RasterRenderer(view), buffers(std::make_unique<ThreadBuffers>()) {}

PointRenderer::~PointRenderer() = default;

void PointRenderer::draw(QImage& frame, std::vector<float>& depth)
{
    constexpr int bandHeight = ScreenSquare::bandHeight;
    const int nOfBands = (frame.height() + bandHeight - 1) / bandHeight;
    for (ThreadBuffers::Projection& projection : buffers->projections)
        projection.bins.reset(nOfBands, frame.width());
    forEachObject(frame.width(), frame.height(), [&](const RenderCamera& camera, const SurfelCollection& surfels) {
        project(camera, surfels, nOfBands);
    });
    drawBands(frame, depth, nOfBands);
}

void PointRenderer::project(const RenderCamera& camera, const SurfelCollection& surfels, int nOfBands)
{
    const PointProjector projector(camera, pointSize);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.getNofChunks()),
                      [&](const tbb::blocked_range<std::size_t>& chunks) {
                          bool existed = true;
                          ThreadBuffers::Projection& projection = buffers->projections.local(existed);
                          if (!existed)
                              projection.bins.reset(nOfBands, camera.getWidth());
                          projection.batch.resize(binningBatch + PointProjector::roomPastEnd);
                          for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                              const SurfelCollection::Chunk chunk = surfels.getChunk(c);
                              const std::uint32_t stride = DetailLevels::strideOf(camera, chunk, surfelsPerPixel);
                              countSlotsRead((chunk.size + stride - 1) / stride);
                              for (std::uint32_t start = 0; start < chunk.size; start += binningBatch * stride) {
                                  const std::uint32_t end = std::min(chunk.size, start + binningBatch * stride);
                                  const std::uint32_t n =
                                      projector.project(chunk, start, end, stride, projection.batch.data());
                                  projection.bins.add(projection.batch.data(), projection.batch.data() + n);
                              }
                          }
                      });
}

namespace {

// Four cells of a tile; packed values are below 2^63, so they compare as signed numbers, and the
// largest signed number is nearer than none: a value or'ed with it is it.
using FourCells = std::int64_t __attribute__((vector_size(32)));
constexpr std::int64_t farthest = std::numeric_limits<std::int64_t>::max();

// The cells of a row past a square's columns - 1 (0 to 7) are or'ed with these: the first eight
// columns, four at a time.
struct ColumnFill
{
    FourCells left, right;
};
constexpr ColumnFill columnFill[8] = {
    {{0, farthest, farthest, farthest}, {farthest, farthest, farthest, farthest}},
    {{0, 0, farthest, farthest}, {farthest, farthest, farthest, farthest}},
    {{0, 0, 0, farthest}, {farthest, farthest, farthest, farthest}},
    {{0, 0, 0, 0}, {farthest, farthest, farthest, farthest}},
    {{0, 0, 0, 0}, {0, farthest, farthest, farthest}},
    {{0, 0, 0, 0}, {0, 0, farthest, farthest}},
    {{0, 0, 0, 0}, {0, 0, 0, farthest}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
};

// By reference: four cells do not pass in registers to functions built without AVX.
FLOAT_LANES_INLINE inline void takeNearer(std::uint64_t* cells, const FourCells& values)
{
    FourCells current;
    std::memcpy(&current, cells, sizeof current);
    const FourCells nearest = values < current ? values : current;
    std::memcpy(cells, &nearest, sizeof nearest);
}

} // namespace

// Into the tile of a band (tileRows rows of width cells, and tileSlack cells more). Most squares
// are at most four by four pixels: they update four cells of four rows without a branch, those
// past their columns and rows with a value that changes nothing, so that the sizes, which vary
// from square to square, cost no mispredicted branches. Larger squares update eight cells a row.
// A cell of a row past its end is one of the next row, which it leaves unchanged too.
FLOAT_LANES_ALSO_FOR_AVX2 void PointRenderer::drawSquares(const ScreenSquare* first, const ScreenSquare* last,
                                                          std::uint64_t* tile, int width)
{
    const std::size_t rowCells = std::size_t(width);
    for (const ScreenSquare* s = first; s != last; ++s) {
        std::int64_t value;
        std::memcpy(&value, s, sizeof value);
        std::uint64_t* cell = tile + s->cell;
        const ColumnFill& fill = columnFill[s->shape & 7u];
        const std::uint32_t lastRow = s->shape >> 3 & 7u;
        if ((s->shape & 0x24u) == 0) {
            const FourCells row = (FourCells{} + value) | fill.left;
            // Rows past the last: or'ed with farthest.
            const std::int64_t below1 = farthest & -std::int64_t(lastRow < 1);
            const std::int64_t below2 = farthest & -std::int64_t(lastRow < 2);
            const std::int64_t below3 = farthest & -std::int64_t(lastRow < 3);
            takeNearer(cell, row);
            takeNearer(cell + rowCells, row | below1);
            takeNearer(cell + 2 * rowCells, row | below2);
            takeNearer(cell + 3 * rowCells, row | below3);
            continue;
        }
        const FourCells left = (FourCells{} + value) | fill.left, right = (FourCells{} + value) | fill.right;
        for (std::uint32_t y = 0; y <= lastRow; ++y, cell += rowCells) {
            takeNearer(cell, left);
            takeNearer(cell + 4, right);
        }
    }
}

void PointRenderer::drawBands(QImage& frame, std::vector<float>& depth, int nOfBands)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, nOfBands, 1), [&](const tbb::blocked_range<int>& range) {
        std::vector<std::uint64_t>& tile = buffers->tiles.local();
        tile.resize(std::size_t(tileRows) * std::size_t(frame.width()) + tileSlack);
        for (int band = range.begin(); band < range.end(); ++band)
            drawBand(band, tile.data(), frame, depth);
    });
}

// A band that no square reaches goes straight to the background.
void PointRenderer::drawBand(int band, std::uint64_t* tile, QImage& frame, std::vector<float>& depth) const
{
    const int width = frame.width(), height = frame.height();
    const int top = band * ScreenSquare::bandHeight, bottom = std::min(top + ScreenSquare::bandHeight, height) - 1;
    auto lineOf = [&](int y) { return reinterpret_cast<QRgb*>(frame.bits() + frame.bytesPerLine() * y); };
    auto depthLineOf = [&](int y) { return depth.data() + std::size_t(y) * std::size_t(width); };
    bool empty = true;
    for (const ThreadBuffers::Projection& projection : buffers->projections)
        empty = empty && projection.bins.isEmpty(band);
    if (empty) {
        for (int y = top; y <= bottom; ++y)
            FrameBuffer::fillBackgroundRow(width, y, height, lineOf(y), depthLineOf(y));
        return;
    }
    std::fill(tile, tile + std::ptrdiff_t(bottom - top + 1) * width, FrameBuffer::background);
    // The nearest square wins whatever the order, so the threads' lists need no merging.
    for (const ThreadBuffers::Projection& projection : buffers->projections)
        projection.bins.forEachRun(band, [&](const ScreenSquare* first, const ScreenSquare* last) {
            drawSquares(first, last, tile, width);
        });
    for (int y = top; y <= bottom; ++y)
        FrameBuffer::resolveRow(tile + std::size_t(y - top) * std::size_t(width), width, y, height, lineOf(y),
                                depthLineOf(y));
}
