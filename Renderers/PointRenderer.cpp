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

// Two cells of a tile; packed values are below 2^63, so they compare as signed numbers, and the
// largest signed number is nearer than none.
using TwoCells = std::int64_t __attribute__((vector_size(16)));
constexpr std::int64_t farthest = std::numeric_limits<std::int64_t>::max();

FLOAT_LANES_INLINE inline void takeNearer(std::uint64_t* cells, TwoCells values)
{
    TwoCells current;
    std::memcpy(&current, cells, sizeof current);
    const TwoCells nearest = values < current ? values : current;
    std::memcpy(cells, &nearest, sizeof nearest);
}

} // namespace

// Into the tile of a band, width cells a row and one cell more: the cells are updated two at a
// time, and the second past a square's last column gets a value that changes nothing. Most
// squares are at most two by two pixels: they update two cells of their first row and two of their
// last without a branch, the same two twice where they are one pixel high; both are read before
// either is written, so a cell read twice gets the same value twice.
FLOAT_LANES_ALSO_FOR_AVX2 void PointRenderer::drawSquares(const ScreenSquare* first, const ScreenSquare* last,
                                                          std::uint64_t* tile, int width)
{
    for (const ScreenSquare* s = first; s != last; ++s) {
        std::int64_t value;
        std::memcpy(&value, s, sizeof value);
        std::uint64_t* cell = tile + s->cell;
        if (s->isSmall()) {
            std::uint64_t* below = cell + (std::size_t(width) & (std::size_t(0) - (s->shape >> 3 & 1)));
            // Without a branch: for a square one pixel wide, value | farthest is farthest.
            const TwoCells values = {value, value | (farthest & (std::int64_t(s->shape & 1) - 1))};
            TwoCells upper, lower;
            std::memcpy(&upper, cell, sizeof upper);
            std::memcpy(&lower, below, sizeof lower);
            upper = values < upper ? values : upper;
            lower = values < lower ? values : lower;
            std::memcpy(cell, &upper, sizeof upper);
            std::memcpy(below, &lower, sizeof lower);
            continue;
        }
        const TwoCells both = {value, value}, firstOnly = {value, farthest};
        const unsigned columns = s->getColumns(), rows = s->getRows();
        for (unsigned y = 0; y < rows; ++y, cell += width)
            for (unsigned x = 0; x < columns; x += 2)
                takeNearer(cell + x, x + 1 < columns ? both : firstOnly);
    }
}

void PointRenderer::drawBands(QImage& frame, std::vector<float>& depth, int nOfBands)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, nOfBands, 1), [&](const tbb::blocked_range<int>& range) {
        std::vector<std::uint64_t>& tile = buffers->tiles.local();
        tile.resize(std::size_t(ScreenSquare::bandHeight) * std::size_t(frame.width()) + 1);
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
