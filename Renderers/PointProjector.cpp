#include "PointProjector.h"

#include "DetailLevels.h"
#include "FloatLanes.h"
#include "RasterRenderer.h"
#include "RenderCamera.h"
#include "SurfelLanes.h"
#include "SurfelShader.h"

#include <algorithm>
#include <bit>

using namespace FloatLanes;

namespace {

// Pixel bounds are rounded as positive numbers, this far to the right of the view's edge.
constexpr float bias = 16.0f;
static_assert(bias > 1 + 2 * PointProjector::maximumHalfSize);
// A square's rows and columns fit in ScreenSquare::shape, and it reaches into two bands at most;
// rows are placed in their band by their low bits.
static_assert(2 * int(PointProjector::maximumHalfSize) + 1 <= ScreenSquare::bandHeight);
static_assert(std::has_single_bit(unsigned(ScreenSquare::bandHeight)));

// Square k goes to out + (the number of squares before it that show): every lane is written, and
// those that do not show are written over by the next. a, b, c, d: the squares' words in
// ScreenSquare's order, a lane's width of each.
template <class I>
FLOAT_LANES_INLINE inline std::uint32_t emit(I a, I b, I c, I d, I shows, ScreenSquare* out)
{
    constexpr std::uint32_t n = nOfLanes<I>;
    transpose(a, b, c, d);
    const I rows[4] = {a, b, c, d};
    std::uint32_t position = 0;
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < n; ++k) {
        char* square = reinterpret_cast<char*>(out + position);
        if constexpr (n == lanes)
            store(square, rows[k]);
        else
            store(square, k < lanes ? lowHalf(rows[k]) : highHalf(rows[k - lanes]));
        position += shows[k] != 0;
    }
    return position;
}

// Surfels are read once: they are fetched this many drawn slots ahead, past the caches that keep
// what is read again, the squares and the tiles. Prefetching never faults, also past the chunk's
// end (the address is only computed, never dereferenced).
constexpr std::uint32_t prefetchDistance = 128;

FLOAT_LANES_INLINE inline void prefetch(const SurfelInterface* surfels, std::uint32_t first, std::uint32_t n,
                                        std::uint32_t stride)
{
    if (stride == 1) {
        const std::uintptr_t bytes = reinterpret_cast<std::uintptr_t>(surfels + first);
        for (std::size_t offset = 0; offset < n * sizeof(SurfelInterface); offset += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(bytes + offset), 0, 0);
        return;
    }
    for (std::uint32_t k = 0; k < n; ++k)
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(surfels) +
                                                         std::uintptr_t(first + k * stride) * sizeof(SurfelInterface)),
                           0, 0);
}

} // namespace

PointProjector::PointProjector(const RenderCamera& renderCamera, int pointSize)
    : camera(renderCamera), minimumHalfSize(0.5f * float(std::clamp(pointSize, 1, 2 * int(maximumHalfSize) + 1)))
{
}

// Branch-free over a lane's width of surfels. NaN fails every comparison, so NaN positions and axes
// never show; values are converted to pixels only where they are in range.
template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t PointProjector::project(const RenderCamera& camera, const SurfelLanes<V>& surfels,
                                                                float minimumHalfSize, float growth,
                                                                ScreenSquare* out)
{
    using I = MaskOf<V>;
    const float* m = camera.getObjectToEye();
    const int viewWidth = camera.getWidth(), viewHeight = camera.getHeight();
    const float limit = 0.5f * RasterRenderer::maximumFootprint * float(std::max(viewWidth, viewHeight));
    const V zero = splat<V>(0.0f), biasV = splat<V>(bias);
    const I width = I{} + (viewWidth - 1), height = I{} + (viewHeight - 1);
    constexpr bool orthographic = projection == Camera::Projection::orthographic;
    const float axisToPixels =
        (orthographic ? camera.getOrthographicScale() : camera.getFocalLength()) * camera.getAxisScale();

    const V x = surfels.px, y = surfels.py, z = surfels.pz;
    const V scale = (surfels.flags & std::int32_t(SurfelInterface::THIN)) != 0 ? splat<V>(growth / 3.0f) : splat<V>(growth);
    const V axisOne = surfels.a1x * surfels.a1x + surfels.a1y * surfels.a1y + surfels.a1z * surfels.a1z;
    const V axisTwo = surfels.a2x * surfels.a2x + surfels.a2y * surfels.a2y + surfels.a2z * surfels.a2z;
    const V ex = m[0] * x + m[4] * y + m[8] * z + m[12];
    const V ey = m[1] * x + m[5] * y + m[9] * z + m[13];
    const V t = -(m[2] * x + m[6] * y + m[10] * z + m[14]);
    const V inverseT = orthographic ? splat<V>(1.0f) : 1.0f / t;
    const V radius = axisToPixels * squareRoot(axisOne < axisTwo ? axisTwo : axisOne) * inverseT * scale;
    const V nx = surfels.nx, ny = surfels.ny, nz = surfels.nz;
    const Vector3D& axis = camera.getLightAxisInObject();
    const V cosine = (nx * axis.x + ny * axis.y + nz * axis.z) /
                     (camera.getNormalStretch() * squareRoot(nx * nx + ny * ny + nz * nz));
    V half = radius < minimumHalfSize ? splat<V>(minimumHalfSize) : radius;
    half = half > maximumHalfSize ? splat<V>(maximumHalfSize) : half;
    const V px = orthographic ? camera.orthographicPixelX(ex) : camera.pixelX(ex, inverseT);
    const V py = orthographic ? camera.orthographicPixelY(ey) : camera.pixelY(ey, inverseT);
    const I shows = (t > camera.getNearPlane()) & (t < camera.getFarPlane()) & (radius > 0.0f) & (radius <= limit) &
                    (px + half >= 0.0f) & (py + half >= 0.0f) & (px - half <= float(viewWidth - 1)) &
                    (py - half <= float(viewHeight - 1));
    const V sx = shows ? px : zero, sy = shows ? py : zero;
    half = shows ? half : splat<V>(0.5f);
    I x0 = ceilOfPositive(sx - half + biasV) - int(bias);
    I y0 = ceilOfPositive(sy - half + biasV) - int(bias);
    I x1 = floorOfPositive(sx + half + biasV) - int(bias);
    I y1 = floorOfPositive(sy + half + biasV) - int(bias);
    x0 = x0 < 0 ? I{} : x0;
    y0 = y0 < 0 ? I{} : y0;
    x1 = x1 > width ? width : x1;
    y1 = y1 > height ? height : y1;
    // A depth of 1 or more, or below 0 by rounding, never comes before the background.
    const I depth = I(orthographic ? camera.orthographicDepthAt(t) : camera.depthAt(inverseT));
    const I inDepth = UnsignedOf<V>(depth) < std::bit_cast<std::uint32_t>(1.0f);
    // Where it lies in the tiles of the bands (ScreenSquare::shape).
    constexpr int bandHeight = ScreenSquare::bandHeight;
    const I rowInBand = y0 & (bandHeight - 1), lastRowOfBand = y0 | (bandHeight - 1);
    const I reachesNext = y1 > lastRowOfBand;
    const I rowsInBand = (reachesNext ? lastRowOfBand : y1) - y0;
    const I rowsInNext = reachesNext ? y1 - lastRowOfBand - 1 : I{};
    const I shape = (x1 - x0) | (rowsInBand << 3) | (reachesNext & int(ScreenSquare::reachesNextBand)) |
                    (rowsInNext << 7) | (rowInBand << 10) | ((y0 / bandHeight) << 13);
    return emit(SurfelShader::shade(surfels.color, surfels.flags, cosine), depth, rowInBand * viewWidth + x0, shape,
                shows & inDepth, out);
}

template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t PointProjector::projectAllIn(const SurfelCollection::Chunk& chunk,
                                                                     std::uint32_t begin, std::uint32_t end,
                                                                     std::uint32_t stride, ScreenSquare* out) const
{
    // A copy that the squares written cannot alias, so that it is not read again after each.
    const RenderCamera view = camera;
    const float growth = DetailLevels::axisGrowth(stride);
    std::uint32_t n = 0;
    for (std::uint32_t start = begin; start < end; start += nOfLanes<V> * stride) {
        prefetch(chunk.surfels, start + prefetchDistance * stride, nOfLanes<V>, stride);
        n += project<V, projection>(view, SurfelLanes<V>::read(chunk, start, end, stride), minimumHalfSize, growth,
                                    out + n);
    }
    return n;
}

template <class V>
FLOAT_LANES_INLINE inline std::uint32_t PointProjector::projectAll(const SurfelCollection::Chunk& chunk,
                                                                   std::uint32_t begin, std::uint32_t end,
                                                                   std::uint32_t stride, ScreenSquare* out) const
{
    if (camera.isOrthographic())
        return projectAllIn<V, Camera::Projection::orthographic>(chunk, begin, end, stride, out);
    return projectAllIn<V, Camera::Projection::perspective>(chunk, begin, end, stride, out);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
__attribute__((target("avx2"))) std::uint32_t PointProjector::projectEightAtATime(const SurfelCollection::Chunk& chunk,
                                                                                  std::uint32_t begin, std::uint32_t end,
                                                                                  std::uint32_t stride,
                                                                                  ScreenSquare* out) const
{
    return projectAll<Floats8>(chunk, begin, end, stride, out);
}
#endif

std::uint32_t PointProjector::project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                                      std::uint32_t stride, ScreenSquare* out) const
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if (haveEightLanes())
        return projectEightAtATime(chunk, begin, end, stride, out);
#endif
    return projectAll<Floats>(chunk, begin, end, stride, out);
}
