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

// Branch-free over a lane's width of surfels, but for leaving a group early of which none shows.
// NaN fails every comparison, so NaN values never show, and values are converted to pixels only
// where they are in range.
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
// the dual basis of the axes; multiplied by m . d / (m . c) everything is linear in (du, dv). With
// e = c / t the direction to the centre and a = m . e, the rows of u and v come to
// (a b1 - (b1 . e) m) = e x (b1 x m) = a2 x e and (a b2 - (b2 . e) m) = e x a1, as b1 = (a2 x m) / m^2
// and b2 = (m x a1) / m^2: the dual basis itself is never needed.
//
// The splats' words are written in three rows of four once every lane's fate is known, and the
// normal and colour after them, so that few values live at once.
template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::project(const SurfelLanes<V>& surfels, float growth,
                                                                 ScreenSplat* out) const
{
    using I = MaskOf<V>;
    constexpr bool orthographic = projection == Camera::Projection::orthographic;
    const float* m = camera.getObjectToEye();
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

    // The normal and the colour first: their long chains of square roots and divisions then run
    // beside the rest.
    const V mx = a1y * a2z - a1z * a2y, my = a1z * a2x - a1x * a2z, mz = a1x * a2y - a1y * a2x;
    const V mSquare = mx * mx + my * my + mz * mz;
    const float* normalMatrix = camera.getNormalMatrix();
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
    I rgb;
    if (colour == Colour::shaded) {
        V cosine;
        if (camera.hasFixedLight()) {
            const Vector3D& l = camera.getFixedLightInEye();
            cosine = (nx * l.x + ny * l.y + nz * l.z) * inverseLength;
        } else {
            cosine = orthographic ? -nz * inverseLength
                                  : (nx * cx + ny * cy + nz * cz) * inverseLength / squareRoot(cx * cx + cy * cy + cz * cz);
        }
        rgb = SurfelShader::shade(surfels.color, surfels.flags, cosine);
    } else {
        rgb = SurfelShader::getAlbedo<V>(surfels.color, surfels.flags);
    }
    const I normal = ScreenSplat::packNormals(nx * inverseLength, ny * inverseLength, nz * inverseLength);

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
    const V left = onlyWhere(ok, centreX - halfX), top = onlyWhere(ok, centreY - halfY);
    const V right = onlyWhere(ok, centreX + halfX), bottom = onlyWhere(ok, centreY + halfY);
    const I x0 = ceilOfPositive(left < 0.0f ? zero : left), y0 = ceilOfPositive(top < 0.0f ? zero : top);
    const I x1 = floorOfPositive(right > float(width - 1) ? splat<V>(float(width - 1)) : right);
    const I y1 = floorOfPositive(bottom > float(height - 1) ? splat<V>(float(height - 1)) : bottom);
    ok &= (x0 <= x1) & (y0 <= y1);
    const V det = g11 * g22 - g12 * g12;
    ok &= det > 1e-10f * g11 * g22;
    if (laneBits(ok) == 0)
        return 0;
    const I corner0 = (x0 & 0xffff) | (y0 << 16), corner1 = (x1 & 0xffff) | (y1 << 16);

    V l1x, l1y, l2x, l2y, ax, ay, dx, dy, depth, tolerance, facing;
    if constexpr (orthographic) {
        // Every ray runs along d = (0, 0, -1), so a = 1 and depth moves with the plane's slope; the
        // rows are a2 x d = (-a2y, a2x, 0) and d x a1 = (a1y, -a1x, 0).
        const V aAlongRay = -mz;
        ok &= aAlongRay * aAlongRay > 1e-12f * mSquare;
        const V s = 1.0f / (camera.getOrthographicScale() * aAlongRay);
        l1x = -s * a2y, l1y = -s * a2x;
        l2x = s * a1y, l2y = s * a1x;
        ax = zero, ay = zero;
        dx = -camera.orthographicDepthStep(mx * s), dy = camera.orthographicDepthStep(my * s);
        depth = camera.orthographicDepthAt(t);
        tolerance = camera.orthographicDepthStep(depthToleranceInReach * reach);
        facing = absolute(aAlongRay) / squareRoot(mSquare);
    } else {
        const V x = cx * inverseT, y = cy * inverseT, z = cz * inverseT;
        const V aCentre = mx * x + my * y + mz * z;
        const V eSquare = x * x + y * y + z * z;
        // Seen edge on, the splat covers no area.
        ok &= aCentre * aCentre > 1e-12f * mSquare * eSquare;
        const V inverseFocalA = 1.0f / (focal * aCentre);
        const V s = t * inverseFocalA;
        l1x = s * (a2y * z - a2z * y), l1y = s * (a2x * z - a2z * x);
        l2x = s * (y * a1z - z * a1y), l2y = s * (x * a1z - z * a1x);
        ax = mx * inverseFocalA, ay = -my * inverseFocalA;
        const V depthSlope = -camera.depthStep(inverseT, t);
        dx = depthSlope * ax, dy = depthSlope * ay;
        depth = camera.depthAt(inverseT);
        tolerance = camera.depthStep(inverseT, depthToleranceInReach * reach);
        facing = absolute(aCentre) / squareRoot(mSquare * eSquare);
    }
    ok &= isFinite(l1x + l1y + l2x + l2y + ax + ay + dx + dy);

    constexpr std::uint32_t n = nOfLanes<V>;
    const std::uint32_t shows = laneBits(ok);
    std::uint32_t position[n];
    std::uint32_t count = 0;
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < n; ++k) {
        position[k] = count;
        count += (shows >> k) & 1u;
    }
    if (count == n) {
        // All show, in a row: the usual case, at addresses known in advance.
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < n; ++k)
            position[k] = k;
    }
    I first[8] = {corner0, corner1, I(centreX), I(centreY), I(l1x), I(l1y), I(l2x), I(l2y)};
    emit(0, first, position, out);
    if (colour == Colour::albedo)
        rgb |= ScreenSplat::packFacing(facing);
    I second[8] = {I(ax), I(ay), I(depth), I(dx), I(dy), I(tolerance), normal, rgb};
    emit(1, second, position, out);
    return count;
}

// Words 8 half to 8 half + 7 of a lane's width of splats, given as eight rows of lanes: splat k goes
// to out + position[k], where those that do not show are written over by the next that does. Of
// eight lanes, the two transposed fours of a splat's words are joined into one 32-byte store.
template <class I>
FLOAT_LANES_INLINE inline void SplatProjector::emit(std::uint32_t half, I (&words)[8], const std::uint32_t* position,
                                                    ScreenSplat* out)
{
    constexpr std::uint32_t n = nOfLanes<I>;
    transpose(words[0], words[1], words[2], words[3]);
    transpose(words[4], words[5], words[6], words[7]);
    // In the order of the lanes, so that a splat that shows comes after those written over by it.
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < n; ++k) {
        const I& a = words[k % lanes];
        const I& b = words[lanes + k % lanes];
        char* at = reinterpret_cast<char*>(out + position[k]) + 32 * half;
        if constexpr (n == lanes) {
            store(at, a);
            store(at + 16, b);
        } else if (k < lanes) {
            store(at, __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11));
        } else {
            store(at, __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15));
        }
    }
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

#if FLOAT_LANES_HAVE_AVX2_BUILD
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
