#include "PointRenderer.h"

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
    const int nOfBands = (frame.height() + SquareBins::bandHeight - 1) / SquareBins::bandHeight;
    for (ThreadBuffers::Projection& projection : buffers->projections)
        projection.bins.reset(nOfBands);
    forEachObject(frame.width(), frame.height(), [&](const RenderCamera& camera, const SurfelCollection& surfels) {
        project(camera, surfels, nOfBands);
    });
    drawBands(frame, depth, nOfBands);
}

void PointRenderer::project(const RenderCamera& camera, const SurfelCollection& surfels, int nOfBands)
{
    const PointProjector projector(camera);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.getNofChunks()),
                      [&](const tbb::blocked_range<std::size_t>& chunks) {
                          bool existed = true;
                          ThreadBuffers::Projection& projection = buffers->projections.local(existed);
                          if (!existed)
                              projection.bins.reset(nOfBands);
                          projection.batch.resize(binningBatch + PointProjector::roomPastEnd);
                          for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                              const SurfelCollection::Chunk chunk = surfels.getChunk(c);
                              for (std::uint32_t start = 0; start < chunk.size; start += binningBatch) {
                                  const std::uint32_t n = projector.project(
                                      chunk, start, std::min(chunk.size, start + binningBatch), projection.batch.data());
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

// Into rows [top, bottom] of the frame, width cells a row and one cell more: the cells are updated
// two at a time, and the second past a square's last column gets a value that changes nothing.
// Most squares are at most two by two pixels: they update two cells of their first row and two
// of their last without a branch, the same two twice where they are one pixel high; both are read
// before either is written, so a cell read twice gets the same value twice.
FLOAT_LANES_ALSO_FOR_AVX2 void PointRenderer::drawSquares(const ScreenSquare* first, const ScreenSquare* last,
                                                          std::uint64_t* tile, int width, int top, int bottom)
{
    for (const ScreenSquare* s = first; s != last; ++s) {
        const std::int64_t value = std::int64_t(FrameBuffer::pack(s->depth, s->rgb));
        const int y0 = std::max<int>(s->y0, top), y1 = std::min<int>(s->y1, bottom);
        const unsigned across = unsigned(s->x1 - s->x0), down = unsigned(y1 - y0);
        std::uint64_t* cell = tile + std::size_t(y0 - top) * std::size_t(width) + std::size_t(s->x0);
        const TwoCells both = {value, value}, firstOnly = {value, farthest};
        if ((across | down) <= 1) {
            std::uint64_t* below = cell + (std::size_t(width) & (std::size_t(0) - down));
            // Without a branch: for a square one pixel wide, value | farthest is farthest.
            const TwoCells values = {value, value | (farthest & (std::int64_t(across) - 1))};
            TwoCells upper, lower;
            std::memcpy(&upper, cell, sizeof upper);
            std::memcpy(&lower, below, sizeof lower);
            upper = values < upper ? values : upper;
            lower = values < lower ? values : lower;
            std::memcpy(cell, &upper, sizeof upper);
            std::memcpy(below, &lower, sizeof lower);
            continue;
        }
        for (unsigned y = 0; y <= down; ++y, cell += width)
            for (unsigned x = 0; x <= across; x += 2)
                takeNearer(cell + x, x < across ? both : firstOnly);
    }
}

void PointRenderer::drawBands(QImage& frame, std::vector<float>& depth, int nOfBands)
{
    const int width = frame.width(), height = frame.height();
    uchar* bits = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    tbb::parallel_for(tbb::blocked_range<int>(0, nOfBands, 1), [&](const tbb::blocked_range<int>& range) {
        std::vector<std::uint64_t>& tile = buffers->tiles.local();
        constexpr int bandHeight = SquareBins::bandHeight;
        tile.resize(std::size_t(bandHeight) * std::size_t(width) + 1);
        for (int band = range.begin(); band < range.end(); ++band) {
            const int top = band * bandHeight, bottom = std::min(top + bandHeight, height) - 1;
            std::fill(tile.begin(), tile.begin() + std::ptrdiff_t(bottom - top + 1) * width, FrameBuffer::background);
            // The nearest square wins whatever the order, so the threads' lists need no merging.
            for (const ThreadBuffers::Projection& projection : buffers->projections)
                projection.bins.forEachRun(band, [&](const ScreenSquare* first, const ScreenSquare* last) {
                    drawSquares(first, last, tile.data(), width, top, bottom);
                });
            for (int y = top; y <= bottom; ++y)
                FrameBuffer::resolveRow(tile.data() + std::size_t(y - top) * std::size_t(width), width, y, height,
                                        reinterpret_cast<QRgb*>(bits + stride * y),
                                        depth.data() + std::size_t(y) * std::size_t(width));
        }
    });
}
