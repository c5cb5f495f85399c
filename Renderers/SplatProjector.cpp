#include "SplatProjector.h"

#include "DetailLevels.h"
#include "FloatLanes.h"
#include "RasterRenderer.h"
#include "RenderCamera.h"
#include "SurfelLanes.h"
#include "SurfelShader.h"

#include <algorithm>

using namespace FloatLanes;

namespace {

// Fragments up to this many times a splat's reach behind the front surface blend with it: enough
// for the overlapping splats of one curved surface, too little to reach through a wall.
constexpr float depthToleranceInReach = 0.75f;

} // namespace

SplatProjector::SplatProjector(const RenderCamera& renderCamera, Colour splatColour)
    : camera(renderCamera), colour(splatColour)
{
}

// Branch-free over a lane's width of surfels. NaN fails every comparison, so NaN values never show, and values
// are converted to pixels only where they are in range.
//
// Bounds: points of the ellipse lie within reach of the centre c, so at eye distances of at least
// t - reach; there the projection magnifies offsets by at most t / (t - reach) over its
// linearisation J at c, whose image of the ellipse has the half extents sqrt(p1x^2 + p2x^2) and
// sqrt(p1y^2 + p2y^2) for p = J a.
//
// Orthographic: the ellipse's image is affine, so its bounds are exact, and the same equations hold
// with the one direction d = (0, 0, -1) of every ray in place of the centre's.
//
// Equations: the ray through offset (du, dv) meets the plane c + u a1 + v a2 where its direction
// d gives u = b1 . p, v = b2 . p for p = d (m . c) / (m . d) - c, with m = a1 x a2 and (b1, b2)
// the dual basis of the axes; multiplied by m . d / (m . c) everything is linear in (du, dv).
template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::project(const SurfelLanes<V>& surfels, float growth,
                                                                 ScreenSplat* out) const
{
    using I = MaskOf<V>;
    constexpr bool orthographic = projection == Camera::Projection::orthographic;
    const float* m = camera.getObjectToEye();
    const float* normalMatrix = camera.getNormalMatrix();
    const float focal = camera.getFocalLength();
    const int width = camera.getWidth(), height = camera.getHeight();
    const float limit = 0.5f * RasterRenderer::maximumFootprint * float(std::max(width, height));
    const V zero = splat<V>(0.0f);

    const V px = surfels.px, py = surfels.py, pz = surfels.pz;
    const V shrink = (surfels.flags & std::int32_t(SurfelInterface::THIN)) != 0 ? splat<V>(growth / 3.0f) : splat<V>(growth);
    const V cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
    const V cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
    const V cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
    auto axis = [&](V x, V y, V z, int row) FLOAT_LANES_INLINE {
        return (m[row] * x + m[4 + row] * y + m[8 + row] * z) * shrink;
    };
    const V a1x = axis(surfels.a1x, surfels.a1y, surfels.a1z, 0), a1y = axis(surfels.a1x, surfels.a1y, surfels.a1z, 1);
    const V a1z = axis(surfels.a1x, surfels.a1y, surfels.a1z, 2);
    const V a2x = axis(surfels.a2x, surfels.a2y, surfels.a2z, 0), a2y = axis(surfels.a2x, surfels.a2y, surfels.a2z, 1);
    const V a2z = axis(surfels.a2x, surfels.a2y, surfels.a2z, 2);
    // One test for all nine: a NaN or an infinity anywhere makes the sum NaN or infinite.
    I ok = isFinite(cx + cy + cz + a1x + a1y + a1z + a2x + a2y + a2z);

    const V g11 = a1x * a1x + a1y * a1y + a1z * a1z, g22 = a2x * a2x + a2y * a2y + a2z * a2z;
    const V g12 = a1x * a2x + a1y * a2y + a1z * a2z;
    // |u a1 + v a2| <= reach for u^2 + v^2 <= 1.
    const V reach = squareRoot(g11 + g22);
    const V t = -cz;
    ok &= t - reach > camera.getNearPlane();
    V inverseT, centreX, centreY, halfX, halfY;
    if constexpr (orthographic) {
        // The ellipse's image is affine: its half extents are exact.
        const float scale = camera.getOrthographicScale();
        inverseT = splat<V>(1.0f);
        centreX = camera.orthographicPixelX(cx), centreY = camera.orthographicPixelY(cy);
        halfX = scale * squareRoot(a1x * a1x + a2x * a2x), halfY = scale * squareRoot(a1y * a1y + a2y * a2y);
    } else {
        inverseT = 1.0f / t;
        const V x = cx * inverseT, y = cy * inverseT;
        const V p1x = a1x + x * a1z, p1y = a1y + y * a1z, p2x = a2x + x * a2z, p2y = a2y + y * a2z;
        const V grow = focal * inverseT * t / (t - reach);
        halfX = grow * squareRoot(p1x * p1x + p2x * p2x), halfY = grow * squareRoot(p1y * p1y + p2y * p2y);
        centreX = camera.pixelX(cx, inverseT), centreY = camera.pixelY(cy, inverseT);
    }
    ok &= (halfX <= limit) & (halfY <= limit) & (centreX + halfX >= 0.0f) & (centreY + halfY >= 0.0f) &
          (centreX - halfX <= float(width - 1)) & (centreY - halfY <= float(height - 1));
    const V left = ok ? centreX - halfX : zero, top = ok ? centreY - halfY : zero;
    const V right = ok ? centreX + halfX : zero, bottom = ok ? centreY + halfY : zero;
    const I x0 = ceilOfPositive(left < 0.0f ? zero : left), y0 = ceilOfPositive(top < 0.0f ? zero : top);
    const I x1 = floorOfPositive(right > float(width - 1) ? splat<V>(float(width - 1)) : right);
    const I y1 = floorOfPositive(bottom > float(height - 1) ? splat<V>(float(height - 1)) : bottom);
    ok &= (x0 <= x1) & (y0 <= y1);

    const V det = g11 * g22 - g12 * g12;
    ok &= det > 1e-10f * g11 * g22;
    const V inverseDet = 1.0f / det;
    const V b1x = (a1x * g22 - a2x * g12) * inverseDet, b1y = (a1y * g22 - a2y * g12) * inverseDet;
    const V b1z = (a1z * g22 - a2z * g12) * inverseDet;
    const V b2x = (a2x * g11 - a1x * g12) * inverseDet, b2y = (a2y * g11 - a1y * g12) * inverseDet;
    const V b2z = (a2z * g11 - a1z * g12) * inverseDet;
    const V mx = a1y * a2z - a1z * a2y, my = a1z * a2x - a1x * a2z, mz = a1x * a2y - a1y * a2x;
    const V mSquare = mx * mx + my * my + mz * mz;
    V l1x, l1y, l2x, l2y, ax, ay, dx, dy, depth, tolerance, facing;
    if constexpr (orthographic) {
        // Every ray runs along d = (0, 0, -1), so a = 1 and depth moves with the plane's slope.
        const V aAlongRay = -mz;
        ok &= aAlongRay * aAlongRay > 1e-12f * mSquare;
        const V beta1 = -b1z, beta2 = -b2z;
        const V s = 1.0f / (camera.getOrthographicScale() * aAlongRay);
        l1x = s * (aAlongRay * b1x - beta1 * mx), l1y = -s * (aAlongRay * b1y - beta1 * my);
        l2x = s * (aAlongRay * b2x - beta2 * mx), l2y = -s * (aAlongRay * b2y - beta2 * my);
        ax = zero, ay = zero;
        dx = -camera.orthographicDepthStep(mx * s), dy = camera.orthographicDepthStep(my * s);
        depth = camera.orthographicDepthAt(t);
        tolerance = camera.orthographicDepthStep(depthToleranceInReach * reach);
        facing = absolute(aAlongRay) / squareRoot(mSquare);
    } else {
        const V x = cx * inverseT, y = cy * inverseT, z = cz * inverseT;
        const V aCentre = mx * x + my * y + mz * z;
        // Seen edge on, the splat covers no area.
        ok &= aCentre * aCentre > 1e-12f * mSquare * (x * x + y * y + z * z);
        const V beta1 = b1x * x + b1y * y + b1z * z, beta2 = b2x * x + b2y * y + b2z * z;
        const V inverseFocalA = 1.0f / (focal * aCentre);
        const V s = t * inverseFocalA;
        l1x = s * (aCentre * b1x - beta1 * mx), l1y = -s * (aCentre * b1y - beta1 * my);
        l2x = s * (aCentre * b2x - beta2 * mx), l2y = -s * (aCentre * b2y - beta2 * my);
        ax = mx * inverseFocalA, ay = -my * inverseFocalA;
        const V depthSlope = -camera.depthStep(inverseT, t);
        dx = depthSlope * ax, dy = depthSlope * ay;
        depth = camera.depthAt(inverseT);
        tolerance = camera.depthStep(inverseT, depthToleranceInReach * reach);
        facing = absolute(aCentre) / squareRoot(mSquare * (x * x + y * y + z * z));
    }
    ok &= isFinite(l1x + l1y + l2x + l2y + ax + ay + dx + dy);

    const V nx0 = surfels.nx, ny0 = surfels.ny, nz0 = surfels.nz;
    V nx = normalMatrix[0] * nx0 + normalMatrix[3] * ny0 + normalMatrix[6] * nz0;
    V ny = normalMatrix[1] * nx0 + normalMatrix[4] * ny0 + normalMatrix[7] * nz0;
    V nz = normalMatrix[2] * nx0 + normalMatrix[5] * ny0 + normalMatrix[8] * nz0;
    V nSquare = nx * nx + ny * ny + nz * nz;
    // Without a usable normal, the axes give one.
    const I fallBack = ~((nSquare > 0.0f) & isFinite(nSquare));
    nx = fallBack ? mx : nx, ny = fallBack ? my : ny, nz = fallBack ? mz : nz;
    nSquare = fallBack ? mSquare : nSquare;
    const V inverseLength = 1.0f / squareRoot(nSquare);
    V cosine;
    if (camera.hasFixedLight()) {
        const Vector3D& l = camera.getFixedLightInEye();
        cosine = (nx * l.x + ny * l.y + nz * l.z) * inverseLength;
    } else {
        cosine = orthographic ? -nz * inverseLength
                              : (nx * cx + ny * cy + nz * cz) * inverseLength / squareRoot(cx * cx + cy * cy + cz * cz);
    }

    // Sixteen rows of lanes in the order of ScreenSplat's words, four lanes at a time transposed
    // into four splats.
    const I rgb = colour == Colour::shaded ? SurfelShader::shade(surfels.color, surfels.flags, cosine)
                                           : SurfelShader::getAlbedo<V>(surfels.color, surfels.flags) |
                                                 ScreenSplat::packFacing(facing);
    I words[16] = {(x0 & 0xffff) | (y0 << 16),
                   (x1 & 0xffff) | (y1 << 16),
                   I(centreX),
                   I(centreY),
                   I(l1x),
                   I(l1y),
                   I(l2x),
                   I(l2y),
                   I(ax),
                   I(ay),
                   I(depth),
                   I(dx),
                   I(dy),
                   I(tolerance),
                   ScreenSplat::packNormals(nx * inverseLength, ny * inverseLength, nz * inverseLength),
                   rgb};
    return emit(words, ok, out);
}

// Splat k goes to out + (the number of splats before it that show): every lane is written, and
// those that do not show are written over by the next.
template <class I>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::emit(I (&words)[16], I shows, ScreenSplat* out)
{
    constexpr std::uint32_t n = nOfLanes<I>;
    std::uint32_t position[n + 1];
    position[0] = 0;
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < n; ++k)
        position[k + 1] = position[k] + (shows[k] != 0);
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < 4; ++r) {
        I& a = words[4 * r];
        I& b = words[4 * r + 1];
        I& c = words[4 * r + 2];
        I& d = words[4 * r + 3];
        transpose(a, b, c, d);
        const I rows[4] = {a, b, c, d};
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < n; ++k) {
            char* row = reinterpret_cast<char*>(out + position[k]) + 16 * r;
            if constexpr (n == lanes)
                store(row, rows[k]);
            else
                store(row, k < lanes ? lowHalf(rows[k]) : highHalf(rows[k - lanes]));
        }
    }
    return position[n];
}

template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::projectAllIn(const SurfelCollection::Chunk& chunk,
                                                                     std::uint32_t begin, std::uint32_t end,
                                                                     std::uint32_t stride, ScreenSplat* out) const
{
    const float growth = DetailLevels::axisGrowth(stride);
    std::uint32_t n = 0;
    for (std::uint32_t start = begin; start < end; start += nOfLanes<V> * stride)
        n += project<V, projection>(SurfelLanes<V>::read(chunk, start, end, stride), growth, out + n);
    return n;
}

template <class V>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::projectAll(const SurfelCollection::Chunk& chunk,
                                                                   std::uint32_t begin, std::uint32_t end,
                                                                   std::uint32_t stride, ScreenSplat* out) const
{
    if (camera.isOrthographic())
        return projectAllIn<V, Camera::Projection::orthographic>(chunk, begin, end, stride, out);
    return projectAllIn<V, Camera::Projection::perspective>(chunk, begin, end, stride, out);
}

template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::projectListedIn(const SurfelCollection::Chunk& chunk,
                                                                         const std::uint16_t* listed, std::uint32_t n,
                                                                         std::uint32_t stride, ScreenSplat* out) const
{
    const float growth = DetailLevels::axisGrowth(stride);
    std::uint32_t nOfSplats = 0;
    for (std::uint32_t k = 0; k < n; k += nOfLanes<V>)
        nOfSplats += project<V, projection>(SurfelLanes<V>::read(chunk, listed + k, std::min(n - k, nOfLanes<V>)),
                                            growth, out + nOfSplats);
    return nOfSplats;
}

template <class V>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::projectListed(const SurfelCollection::Chunk& chunk,
                                                                       const std::uint16_t* listed, std::uint32_t n,
                                                                       std::uint32_t stride, ScreenSplat* out) const
{
    if (camera.isOrthographic())
        return projectListedIn<V, Camera::Projection::orthographic>(chunk, listed, n, stride, out);
    return projectListedIn<V, Camera::Projection::perspective>(chunk, listed, n, stride, out);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
__attribute__((target("avx2"))) std::uint32_t SplatProjector::projectListedEightAtATime(
    const SurfelCollection::Chunk& chunk, const std::uint16_t* listed, std::uint32_t n, std::uint32_t stride,
    ScreenSplat* out) const
{
    return projectListed<Floats8>(chunk, listed, n, stride, out);
}

__attribute__((target("avx2"))) std::uint32_t SplatProjector::projectEightAtATime(const SurfelCollection::Chunk& chunk,
                                                                                  std::uint32_t begin, std::uint32_t end,
                                                                                  std::uint32_t stride,
                                                                                  ScreenSplat* out) const
{
    return projectAll<Floats8>(chunk, begin, end, stride, out);
}
#endif

std::uint32_t SplatProjector::project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                                      std::uint32_t stride, ScreenSplat* out) const
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if (haveEightLanes())
        return projectEightAtATime(chunk, begin, end, stride, out);
#endif
    return projectAll<Floats>(chunk, begin, end, stride, out);
}

std::uint32_t SplatProjector::project(const SurfelCollection::Chunk& chunk, const std::uint16_t* listed, std::uint32_t n,
                                      std::uint32_t stride, ScreenSplat* out) const
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if (haveEightLanes())
        return projectListedEightAtATime(chunk, listed, n, stride, out);
#endif
    return projectListed<Floats>(chunk, listed, n, stride, out);
}
