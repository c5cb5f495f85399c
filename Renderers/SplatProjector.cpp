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
    float values[nOfConstants];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            values[toEye + 3 * column + row] = camera.getObjectToEye()[4 * column + row];
    for (int i = 0; i < 9; ++i)
        values[normalMatrix + i] = camera.getNormalMatrix()[i];
    values[focal] = camera.getFocalLength();
    values[centreX] = camera.getCentreX();
    values[centreY] = camera.getCentreY();
    values[nearPlane] = camera.getNearPlane();
    values[orthographicScale] = camera.getOrthographicScale();
    values[limit] = 0.5f * RasterRenderer::maximumFootprint * float(std::max(camera.getWidth(), camera.getHeight()));
    values[lastColumn] = float(camera.getWidth() - 1);
    values[lastRow] = float(camera.getHeight() - 1);
    for (int i = 0; i < nOfConstants; ++i)
        std::fill(constants[i], constants[i] + 8, values[i]);
}

template <class V>
FLOAT_LANES_INLINE inline V SplatProjector::constant(int which) const
{
    return load<V>(constants[which]);
}

// Branch-free over a lane's width of surfels, but for branches that a whole group takes alike: a
// group of which none shows is left early, and the axes' growth, a normal from the axes and the
// selections' tints are applied only to groups that need them. NaN fails every comparison, so NaN
// values never show, and values are converted to pixels only where they are in range.
//
// Bounds: points of the ellipse lie within reach of the centre c, so at eye distances of at least
// t - reach; there the projection magnifies offsets by at most t / (t - reach) over its
// linearisation J at c, whose image of the ellipse has the half extents sqrt(p1x^2 + p2x^2) and
// sqrt(p1y^2 + p2y^2) for p = J a, in units of focal / t: p = (a.x + x a.z, a.y + y a.z) for the
// direction e = (x, y, -1) = c / t to the centre.
//
// Orthographic: the ellipse's image is affine, so its bounds are exact, and the same equations hold
// with the one direction e = (0, 0, -1) of every ray in place of the centre's, and p = (a.x, a.y).
//
// Equations: the ray through offset (du, dv) meets the plane c + u a1 + v a2 where its direction
// d gives u = b1 . p, v = b2 . p for p = d (m . c) / (m . d) - c, with m = a1 x a2 and (b1, b2)
// the dual basis of the axes; multiplied by m . d / (m . c) everything is linear in (du, dv). With
// a = m . e, the rows of u and v come to a b1 - (b1 . e) m = e x (b1 x m) = a2 x e and
// a b2 - (b2 . e) m = e x a1, as b1 = (a2 x m) / m^2 and b2 = (m x a1) / m^2. Their x and y are
// (-p2y, p2x) and (p1y, -p1x), and a = p1y p2x - p1x p2y: the dual basis itself is never needed.
//
// The order keeps chains of divisions and square roots apart, so that they run beside other work,
// and the splats are written once every lane's fate is known, in two halves.
template <class V, Camera::Projection projection>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::project(const SurfelLanes<V>& surfels, float growth,
                                                                 ScreenSplat* out) const
{
    using I = MaskOf<V>;
    constexpr bool orthographic = projection == Camera::Projection::orthographic;
    auto m = [this](int column, int row) FLOAT_LANES_INLINE { return constant<V>(toEye + 3 * column + row); };
    const V zero = splat<V>(0.0f);

    const V px = surfels.px, py = surfels.py, pz = surfels.pz;
    const V cx = m(0, 0) * px + m(1, 0) * py + m(2, 0) * pz + m(3, 0);
    const V cy = m(0, 1) * px + m(1, 1) * py + m(2, 1) * pz + m(3, 1);
    const V cz = m(0, 2) * px + m(1, 2) * py + m(2, 2) * pz + m(3, 2);
    const V t = -cz;
    V inverseT;
    if constexpr (orthographic)
        inverseT = splat<V>(1.0f);
    else
        inverseT = 1.0f / t;
    auto axis = [&](V x, V y, V z, int row) FLOAT_LANES_INLINE { return m(0, row) * x + m(1, row) * y + m(2, row) * z; };
    V a1x = axis(surfels.a1x, surfels.a1y, surfels.a1z, 0), a1y = axis(surfels.a1x, surfels.a1y, surfels.a1z, 1);
    V a1z = axis(surfels.a1x, surfels.a1y, surfels.a1z, 2);
    V a2x = axis(surfels.a2x, surfels.a2y, surfels.a2z, 0), a2y = axis(surfels.a2x, surfels.a2y, surfels.a2z, 1);
    V a2z = axis(surfels.a2x, surfels.a2y, surfels.a2z, 2);
    // The axes grow with the stride and thin surfels keep a third: a factor of 1, for every surfel
    // drawn at full detail, changes nothing.
    const I thin = (surfels.flags & std::int32_t(SurfelInterface::THIN)) != 0;
    if (growth != 1.0f || laneBits(thin) != 0) {
        const V shrink = thin ? splat<V>(growth / 3.0f) : splat<V>(growth);
        a1x *= shrink, a1y *= shrink, a1z *= shrink, a2x *= shrink, a2y *= shrink, a2z *= shrink;
    }
    const V g11 = a1x * a1x + a1y * a1y + a1z * a1z, g22 = a2x * a2x + a2y * a2y + a2z * a2z;
    // |u a1 + v a2| <= reach for u^2 + v^2 <= 1.
    const V reach = squareRoot(g11 + g22);
    // The centre and the axes are tested together with what they give below.
    const V given = ((cx + cy) + (cz + a1x)) + ((a1y + a1z) + (a2x + a2y)) + a2z;
    const V mx = a1y * a2z - a1z * a2y, my = a1z * a2x - a1x * a2z, mz = a1x * a2y - a1y * a2x;
    const V mSquare = mx * mx + my * my + mz * mz;

    // The camera's pixel formulas (Camera::pixelX and orthographicPixelX and their y) on the constants.
    V x, y, pixelX, pixelY, halfX, halfY;
    if constexpr (orthographic) {
        // The ellipse's image is affine: its half extents are exact.
        const V scale = constant<V>(orthographicScale);
        x = zero, y = zero;
        pixelX = constant<V>(centreX) + scale * cx, pixelY = constant<V>(centreY) - scale * cy;
        halfX = scale * squareRoot(a1x * a1x + a2x * a2x), halfY = scale * squareRoot(a1y * a1y + a2y * a2y);
    } else {
        x = cx * inverseT, y = cy * inverseT;
    }
    const V p1x = orthographic ? a1x : a1x + x * a1z, p1y = orthographic ? a1y : a1y + y * a1z;
    const V p2x = orthographic ? a2x : a2x + x * a2z, p2y = orthographic ? a2y : a2y + y * a2z;
    if constexpr (!orthographic) {
        const V f = constant<V>(focal);
        const V grow = f * inverseT * t / (t - reach);
        halfX = grow * squareRoot(p1x * p1x + p2x * p2x), halfY = grow * squareRoot(p1y * p1y + p2y * p2y);
        pixelX = constant<V>(centreX) + f * cx * inverseT, pixelY = constant<V>(centreY) - f * cy * inverseT;
    }

    auto normalTo = [this](int column, int row) FLOAT_LANES_INLINE { return constant<V>(normalMatrix + 3 * column + row); };
    const V nx0 = surfels.nx, ny0 = surfels.ny, nz0 = surfels.nz;
    V nx = normalTo(0, 0) * nx0 + normalTo(1, 0) * ny0 + normalTo(2, 0) * nz0;
    V ny = normalTo(0, 1) * nx0 + normalTo(1, 1) * ny0 + normalTo(2, 1) * nz0;
    V nz = normalTo(0, 2) * nx0 + normalTo(1, 2) * ny0 + normalTo(2, 2) * nz0;
    V nSquare = nx * nx + ny * ny + nz * nz;
    // Without a usable normal, the axes give one.
    const I fallBack = ~((nSquare > 0.0f) & isFinite(nSquare));
    if (laneBits(fallBack) != 0) {
        nx = fallBack ? mx : nx, ny = fallBack ? my : ny, nz = fallBack ? mz : nz;
        nSquare = fallBack ? mSquare : nSquare;
    }
    const V inverseLength = 1.0f / squareRoot(nSquare);
    const I normal = ScreenSplat::packNormals(nx * inverseLength, ny * inverseLength, nz * inverseLength);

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

    const V maximum = constant<V>(limit), column = constant<V>(lastColumn), row = constant<V>(lastRow);
    I ok = t - reach > constant<V>(nearPlane);
    ok &= (halfX <= maximum) & (halfY <= maximum) & (pixelX + halfX >= 0.0f) & (pixelY + halfY >= 0.0f) &
          (pixelX - halfX <= column) & (pixelY - halfY <= row);
    const V left = onlyWhere(ok, pixelX - halfX), top = onlyWhere(ok, pixelY - halfY);
    const V right = onlyWhere(ok, pixelX + halfX), bottom = onlyWhere(ok, pixelY + halfY);
    const I x0 = ceilOfPositive(left < 0.0f ? zero : left), y0 = ceilOfPositive(top < 0.0f ? zero : top);
    const I x1 = floorOfPositive(right > column ? column : right);
    const I y1 = floorOfPositive(bottom > row ? row : bottom);
    ok &= (x0 <= x1) & (y0 <= y1);
    // Collinear axes span no ellipse: |a1 x a2|^2 = g11 g22 - g12^2, here without the cancellation.
    ok &= mSquare > 1e-10f * g11 * g22;
    if (laneBits(ok) == 0)
        return 0;

    const V aCentre = p1y * p2x - p1x * p2y;
    const V eSquare = orthographic ? splat<V>(1.0f) : x * x + y * y + 1.0f;
    // Seen edge on, the splat covers no area.
    ok &= aCentre * aCentre > 1e-12f * mSquare * eSquare;
    V s, ax, ay, dx, dy, depth, tolerance;
    if constexpr (orthographic) {
        // a = 1 along every ray, and depth moves with the plane's slope.
        s = 1.0f / (constant<V>(orthographicScale) * aCentre);
        ax = zero, ay = zero;
        dx = -camera.orthographicDepthStep(mx * s), dy = camera.orthographicDepthStep(my * s);
        depth = camera.orthographicDepthAt(t);
        tolerance = camera.orthographicDepthStep(depthToleranceInReach * reach);
    } else {
        const V inverseFocalA = 1.0f / (constant<V>(focal) * aCentre);
        s = t * inverseFocalA;
        ax = mx * inverseFocalA, ay = -my * inverseFocalA;
        const V depthSlope = -camera.depthStep(inverseT, t);
        dx = depthSlope * ax, dy = depthSlope * ay;
        depth = camera.depthAt(inverseT);
        tolerance = camera.depthStep(inverseT, depthToleranceInReach * reach);
    }
    const V l1x = -s * p2y, l1y = -s * p2x, l2x = s * p1y, l2y = s * p1x;
    // One test for all: a NaN or an infinity anywhere makes the sum NaN or infinite.
    ok &= isFinite(given + (((l1x + l1y) + (l2x + l2y)) + ((ax + ay) + (dx + dy))));
    ok &= ~coversNoPixel(x0, x1, y0, y1, pixelX, pixelY, l1x, l1y, l2x, l2y, ax, ay, depth, dx, dy);

    // Every lane is written in place, and those that show are moved together afterwards: in the
    // usual case all show, and the stores go to addresses known in advance.
    I first[8] = {(x0 & 0xffff) | (y0 << 16), (x1 & 0xffff) | (y1 << 16), I(pixelX), I(pixelY), I(l1x), I(l1y),
                  I(l2x), I(l2y)};
    emit(0, first, out);
    if (colour == Colour::albedo)
        rgb |= ScreenSplat::packFacing(absolute(aCentre) / squareRoot(mSquare * eSquare));
    I second[8] = {I(ax), I(ay), I(depth), I(dx), I(dy), I(tolerance), normal, rgb};
    emit(1, second, out);
    constexpr std::uint32_t n = nOfLanes<V>;
    const std::uint32_t shows = laneBits(ok);
    if (shows == (1u << n) - 1)
        return n;
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < n; ++k)
        if ((shows >> k) & 1u) {
            if (count != k)
                __builtin_memcpy(static_cast<void*>(out + count), out + k, sizeof(ScreenSplat));
            ++count;
        }
    return count;
}

// Most splats of a large model are smaller than a pixel, and many of those whose box holds one pixel
// or two miss their centres: they would be copied into their tile only to draw nothing. The tiles'
// own test of those pixels (ScreenSplat::reaches), on the values they read, so the same outcome.
template <class V, class I>
FLOAT_LANES_INLINE inline I SplatProjector::coversNoPixel(I x0, I x1, I y0, I y1, V centreX, V centreY, V l1x, V l1y,
                                                          V l2x, V l2y, V ax, V ay, V d0, V dx, V dy)
{
    const I small = ((x0 == x1) & (y1 - y0 <= 1)) | ((y0 == y1) & (x1 - x0 <= 1));
    if (laneBits(small) == 0)
        return small;
    auto reaches = [&](I x, I y) FLOAT_LANES_INLINE {
        const ScreenSplat::Row<V> row = ScreenSplat::rowAt(__builtin_convertvector(y, V) - centreY, l1y, l2y, ay, d0, dy);
        V q, a2, depth;
        return ScreenSplat::reaches(row, __builtin_convertvector(x, V) - centreX, l1x, l2x, ax, dx, q, a2, depth);
    };
    return small & ~(reaches(x0, y0) | reaches(x1, y1));
}

// Words 8 half to 8 half + 7 of a lane's width of splats, given as eight rows of lanes: splat k goes
// to out + k. Of eight lanes, the two transposed fours of a splat's words are joined into one 32-byte
// store.
template <class I>
FLOAT_LANES_INLINE inline void SplatProjector::emit(std::uint32_t half, I (&words)[8], ScreenSplat* out)
{
    constexpr std::uint32_t n = nOfLanes<I>;
    transpose(words[0], words[1], words[2], words[3]);
    transpose(words[4], words[5], words[6], words[7]);
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < n; ++k) {
        const I& a = words[k % lanes];
        const I& b = words[lanes + k % lanes];
        char* at = reinterpret_cast<char*>(out + k) + 32 * half;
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
                                                                     const Slots& drawn, ScreenSplat* out) const
{
    std::uint32_t n = 0;
    if (!drawn.listed) {
        for (std::uint32_t start = drawn.begin; start < drawn.end; start += nOfLanes<V>)
            n += project<V, projection>(SurfelLanes<V>::read(chunk, start, drawn.end), 1.0f, out + n);
        return n;
    }
    const float growth = DetailLevels::axisGrowth(drawn.stride);
    for (std::uint32_t k = 0; k < drawn.n; k += nOfLanes<V>)
        n += project<V, projection>(SurfelLanes<V>::read(chunk, drawn.listed + k, std::min(drawn.n - k, nOfLanes<V>)),
                                    growth, out + n);
    return n;
}

template <class V>
FLOAT_LANES_INLINE inline std::uint32_t SplatProjector::projectAll(const SurfelCollection::Chunk& chunk,
                                                                   const Slots& drawn, ScreenSplat* out) const
{
    if (camera.isOrthographic())
        return projectAllIn<V, Camera::Projection::orthographic>(chunk, drawn, out);
    return projectAllIn<V, Camera::Projection::perspective>(chunk, drawn, out);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
__attribute__((target("avx2"))) std::uint32_t SplatProjector::projectEightAtATime(const SurfelCollection::Chunk& chunk,
                                                                                  const Slots& drawn,
                                                                                  ScreenSplat* out) const
{
    return projectAll<Floats8>(chunk, drawn, out);
}
#endif

std::uint32_t SplatProjector::project(const SurfelCollection::Chunk& chunk, const Slots& drawn, ScreenSplat* out) const
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if (haveEightLanes())
        return projectEightAtATime(chunk, drawn, out);
#endif
    return projectAll<Floats>(chunk, drawn, out);
}
