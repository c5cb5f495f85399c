#include "PointRenderer.h"

#include "FloatLanes.h"
#include "FrameBuffer.h"
#include "RenderCamera.h"
#include "SurfelShader.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t batchSize = 256;

// The projection runs on four surfels at a time.
using Floats = FloatLanes;
using Ints = std::int32_t __attribute__((vector_size(16)));
constexpr std::uint32_t lanes = nOfFloatLanes;

// A batch of surfels in columns, for the vectorised projection.
struct alignas(16) Batch
{
    float x[batchSize], y[batchSize], z[batchSize];
    // The larger axis's squared length and the normal; the headlight cosine, computed from it.
    float axis[batchSize], nx[batchSize], ny[batchSize], nz[batchSize], cosine[batchSize];
    std::uint32_t flags[batchSize];
    // 1 for a live slot, 1/3 for a thin surfel, 0 for a slot without a surfel.
    float scale[batchSize];
    // Results: the square's inclusive pixel bounds, its depth; shows[i] != 0 when it is drawn.
    std::int32_t x0[batchSize], y0[batchSize], x1[batchSize], y1[batchSize];
    float depth[batchSize];
    std::int32_t shows[batchSize];
};

// A slot without a surfel (removed, or past the batch's end) is never read: its memory may be
// poisoned. It gets a stand-in and scale 0, so it never shows.
void gather(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t n, Batch& b)
{
    static const SurfelInterface standIn;
    for (std::uint32_t k = 0; k < batchSize; ++k) {
        const std::uint32_t i = start + k;
        const bool live = k < n && chunk.live[i] != 0;
        const SurfelInterface& s = live ? chunk.surfels[i] : standIn;
        const Vector3D& p = s.getPosition();
        b.x[k] = p.x, b.y[k] = p.y, b.z[k] = p.z;
        b.axis[k] = std::max(s.getTangentAxisOne().getSquaredLength(), s.getTangentAxisTwo().getSquaredLength());
        const Vector3D& normal = s.getNormal();
        b.nx[k] = normal.x, b.ny[k] = normal.y, b.nz[k] = normal.z;
        b.flags[k] = s.getFlags();
        const float shrink = s.isFlagOn(SurfelInterface::THIN) ? 1.0f / 3.0f : 1.0f;
        b.scale[k] = live ? shrink : 0.0f;
    }
}

Floats load(const float* p)
{
    Floats v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
void store(T* p, const V& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// floor for v >= 0 by truncation; callers shift by bias first.
Ints floorOfPositive(Floats v)
{
    return __builtin_convertvector(v, Ints);
}

constexpr float bias = 16.0f;
static_assert(bias > 1 + 2 * PointRenderer::maximumHalfSize);

// Branch-free. NaN fails every comparison, so NaN positions and axes never show; values are
// converted to pixels only where they are in range.
void project(const RenderCamera& camera, Batch& b)
{
    const float* m = camera.getObjectToEye();
    const float limit = 0.5f * RasterRenderer::maximumFootprint * float(std::max(camera.width, camera.height));
    const Floats zero = splat(0.0f), one = splat(1.0f), biasV = splat(bias);
    const Ints width = Ints{1, 1, 1, 1} * (camera.width - 1), height = Ints{1, 1, 1, 1} * (camera.height - 1);
    for (std::uint32_t k = 0; k < batchSize; k += lanes) {
        const Floats x = load(b.x + k), y = load(b.y + k), z = load(b.z + k), scale = load(b.scale + k);
        const Floats ex = m[0] * x + m[4] * y + m[8] * z + m[12];
        const Floats ey = m[1] * x + m[5] * y + m[9] * z + m[13];
        const Floats t = -(m[2] * x + m[6] * y + m[10] * z + m[14]);
        const Floats inverseT = one / t;
        const Floats radius = (camera.focal * camera.axisScale) * squareRoot(load(b.axis + k)) * inverseT * scale;
        const Floats nx = load(b.nx + k), ny = load(b.ny + k), nz = load(b.nz + k);
        const Vector3D& axis = camera.getViewAxisInObject();
        store(b.cosine + k, (nx * axis.x + ny * axis.y + nz * axis.z) /
                                (camera.getNormalStretch() * squareRoot(nx * nx + ny * ny + nz * nz)));
        Floats half = radius < 0.5f ? splat(0.5f) : radius;
        half = half > PointRenderer::maximumHalfSize ? splat(PointRenderer::maximumHalfSize) : half;
        const Floats px = camera.centreX + camera.focal * ex * inverseT;
        const Floats py = camera.centreY - camera.focal * ey * inverseT;
        const Ints shows = (t > camera.nearPlane) & (t < camera.farPlane) & (radius > 0.0f) & (radius <= limit) &
                           (px + half >= 0.0f) & (py + half >= 0.0f) & (px - half <= float(camera.width - 1)) &
                           (py - half <= float(camera.height - 1));
        const Floats sx = shows ? px : zero, sy = shows ? py : zero;
        half = shows ? half : splat(0.5f);
        const Floats left = sx - half + biasV, top = sy - half + biasV;
        const Ints floorLeft = floorOfPositive(left), floorTop = floorOfPositive(top);
        // ceil(v) = floor(v) + (floor(v) < v); a true vector comparison is -1.
        Ints x0 = floorLeft - (__builtin_convertvector(floorLeft, Floats) < left) - int(bias);
        Ints y0 = floorTop - (__builtin_convertvector(floorTop, Floats) < top) - int(bias);
        Ints x1 = floorOfPositive(sx + half + biasV) - int(bias);
        Ints y1 = floorOfPositive(sy + half + biasV) - int(bias);
        x0 = x0 < 0 ? Ints{} : x0;
        y0 = y0 < 0 ? Ints{} : y0;
        x1 = x1 > width ? width : x1;
        y1 = y1 > height ? height : y1;
        store(b.x0 + k, x0);
        store(b.y0 + k, y0);
        store(b.x1 + k, x1);
        store(b.y1 + k, y1);
        store(b.depth + k, camera.depthScale - camera.depthOffset * inverseT);
        store(b.shows + k, shows);
    }
}

void bin(const SurfelCollection::Chunk& chunk, std::uint32_t start, const Batch& b,
         std::vector<std::vector<PointRenderer::Square>>& bands)
{
    for (std::uint32_t k = 0; k < batchSize; ++k) {
        if (!b.shows[k])
            continue;
        const SurfelInterface& s = chunk.surfels[start + k];
        const PointRenderer::Square square{std::int16_t(b.x0[k]), std::int16_t(b.y0[k]), std::int16_t(b.x1[k]),
                                           std::int16_t(b.y1[k]), b.depth[k],
                                           SurfelShader::shade(s.getDiffuseColor(), b.flags[k], b.cosine[k])};
        const int last = b.y1[k] / PointRenderer::bandHeight;
        for (int band = b.y0[k] / PointRenderer::bandHeight; band <= last; ++band)
            bands[std::size_t(band)].push_back(square);
    }
}

} // namespace

struct PointRenderer::ThreadBuffers
{
    tbb::enumerable_thread_specific<std::vector<std::vector<Square>>> bins;
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> tiles;
};

PointRenderer::PointRenderer(RenderView* view) : RasterRenderer(view), buffers(std::make_unique<ThreadBuffers>()) {}

PointRenderer::~PointRenderer() = default;

void PointRenderer::draw(QImage& frame, std::vector<float>& depth)
{
    const int nOfBands = (frame.height() + bandHeight - 1) / bandHeight;
    for (std::vector<std::vector<Square>>& bands : buffers->bins) {
        bands.resize(std::size_t(nOfBands));
        for (std::vector<Square>& band : bands)
            band.clear();
    }
    forEachObject(frame.width(), frame.height(), [&](const RenderCamera& camera, const SurfelCollection& surfels) {
        project(camera, surfels, nOfBands);
    });
    drawBands(frame, depth, nOfBands);
}

void PointRenderer::project(const RenderCamera& camera, const SurfelCollection& surfels, int nOfBands)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.getNofChunks()),
                      [&](const tbb::blocked_range<std::size_t>& chunks) {
                          std::vector<std::vector<Square>>& bands = buffers->bins.local();
                          bands.resize(std::size_t(nOfBands));
                          Batch batch;
                          for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                              const SurfelCollection::Chunk chunk = surfels.getChunk(c);
                              for (std::uint32_t start = 0; start < chunk.size; start += batchSize) {
                                  gather(chunk, start, std::min(batchSize, chunk.size - start), batch);
                                  ::project(camera, batch);
                                  bin(chunk, start, batch, bands);
                              }
                          }
                      });
}

void PointRenderer::drawBands(QImage& frame, std::vector<float>& depth, int nOfBands)
{
    const int width = frame.width(), height = frame.height();
    uchar* bits = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    tbb::parallel_for(tbb::blocked_range<int>(0, nOfBands, 1), [&](const tbb::blocked_range<int>& range) {
        std::vector<std::uint64_t>& tile = buffers->tiles.local();
        tile.resize(std::size_t(bandHeight) * std::size_t(width));
        for (int band = range.begin(); band < range.end(); ++band) {
            const int top = band * bandHeight, bottom = std::min(top + bandHeight, height) - 1;
            std::fill(tile.begin(), tile.end(), FrameBuffer::background);
            // The nearest square wins whatever the order, so the threads' lists need no merging.
            for (const std::vector<std::vector<Square>>& bands : buffers->bins) {
                if (std::size_t(band) >= bands.size())
                    continue;
                for (const Square& s : bands[std::size_t(band)]) {
                    const std::uint64_t value = FrameBuffer::pack(s.depth, s.rgb);
                    for (int y = std::max<int>(s.y0, top); y <= std::min<int>(s.y1, bottom); ++y) {
                        std::uint64_t* row = tile.data() + std::size_t(y - top) * std::size_t(width);
                        for (int x = s.x0; x <= s.x1; ++x)
                            row[x] = std::min(row[x], value);
                    }
                }
            }
            for (int y = top; y <= bottom; ++y)
                FrameBuffer::resolveRow(tile.data() + std::size_t(y - top) * std::size_t(width), width, y, height,
                                        reinterpret_cast<QRgb*>(bits + stride * y),
                                        depth.data() + std::size_t(y) * std::size_t(width));
        }
    });
}
