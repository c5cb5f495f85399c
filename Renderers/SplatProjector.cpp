#include "SplatProjector.h"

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

// Branch-free over four surfels. NaN fails every comparison, so NaN values never show, and values
// are converted to pixels only where they are in range.
//
// Bounds: points of the ellipse lie within reach of the centre c, so at eye distances of at least
// t - reach; there the projection magnifies offsets by at most t / (t - reach) over its
// linearisation J at c, whose image of the ellipse has the half extents sqrt(p1x^2 + p2x^2) and
// sqrt(p1y^2 + p2y^2) for p = J a.
//
// Equations: the ray through offset (du, dv) meets the plane c + u a1 + v a2 where its direction
// d gives u = b1 . p, v = b2 . p for p = d (m . c) / (m . d) - c, with m = a1 x a2 and (b1, b2)
// the dual basis of the axes; multiplied by m . d / (m . c) everything is linear in (du, dv).
[[gnu::always_inline]] inline std::uint32_t SplatProjector::project(const SurfelLanes& surfels, ScreenSplat* out) const
{
    const float* m = camera.getObjectToEye();
    const float* normalMatrix = camera.getNormalMatrix();
    const float focal = camera.getFocalLength();
    const int width = camera.getWidth(), height = camera.getHeight();
    const float limit = 0.5f * RasterRenderer::maximumFootprint * float(std::max(width, height));
    const Floats zero = splat(0.0f);

    const Floats px = surfels.px, py = surfels.py, pz = surfels.pz;
    const Floats shrink = (surfels.flags & std::int32_t(SurfelInterface::THIN)) != 0 ? splat(1.0f / 3.0f) : splat(1.0f);
    const Floats cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
    const Floats cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
    const Floats cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
    auto axis = [&](Floats x, Floats y, Floats z, int row) {
        return (m[row] * x + m[4 + row] * y + m[8 + row] * z) * shrink;
    };
    const Floats a1x = axis(surfels.a1x, surfels.a1y, surfels.a1z, 0), a1y = axis(surfels.a1x, surfels.a1y, surfels.a1z, 1);
    const Floats a1z = axis(surfels.a1x, surfels.a1y, surfels.a1z, 2);
    const Floats a2x = axis(surfels.a2x, surfels.a2y, surfels.a2z, 0), a2y = axis(surfels.a2x, surfels.a2y, surfels.a2z, 1);
    const Floats a2z = axis(surfels.a2x, surfels.a2y, surfels.a2z, 2);
    // One test for all nine: a NaN or an infinity anywhere makes the sum NaN or infinite.
    Ints ok = isFinite(cx + cy + cz + a1x + a1y + a1z + a2x + a2y + a2z);

    const Floats g11 = a1x * a1x + a1y * a1y + a1z * a1z, g22 = a2x * a2x + a2y * a2y + a2z * a2z;
    const Floats g12 = a1x * a2x + a1y * a2y + a1z * a2z;
    // |u a1 + v a2| <= reach for u^2 + v^2 <= 1.
    const Floats reach = squareRoot(g11 + g22);
    const Floats t = -cz;
    ok &= t - reach > camera.getNearPlane();
    const Floats inverseT = 1.0f / t;

    const Floats x = cx * inverseT, y = cy * inverseT;
    const Floats p1x = a1x + x * a1z, p1y = a1y + y * a1z, p2x = a2x + x * a2z, p2y = a2y + y * a2z;
    const Floats grow = focal * inverseT * t / (t - reach);
    const Floats halfX = grow * squareRoot(p1x * p1x + p2x * p2x), halfY = grow * squareRoot(p1y * p1y + p2y * p2y);
    const Floats centreX = camera.pixelX(cx, inverseT), centreY = camera.pixelY(cy, inverseT);
    ok &= (halfX <= limit) & (halfY <= limit) & (centreX + halfX >= 0.0f) & (centreY + halfY >= 0.0f) &
          (centreX - halfX <= float(width - 1)) & (centreY - halfY <= float(height - 1));
    const Floats left = ok ? centreX - halfX : zero, top = ok ? centreY - halfY : zero;
    const Floats right = ok ? centreX + halfX : zero, bottom = ok ? centreY + halfY : zero;
    const Ints x0 = ceilOfPositive(left < 0.0f ? zero : left), y0 = ceilOfPositive(top < 0.0f ? zero : top);
    const Ints x1 = floorOfPositive(right > float(width - 1) ? splat(float(width - 1)) : right);
    const Ints y1 = floorOfPositive(bottom > float(height - 1) ? splat(float(height - 1)) : bottom);
    ok &= (x0 <= x1) & (y0 <= y1);

    const Floats det = g11 * g22 - g12 * g12;
    ok &= det > 1e-10f * g11 * g22;
    const Floats inverseDet = 1.0f / det;
    const Floats b1x = (a1x * g22 - a2x * g12) * inverseDet, b1y = (a1y * g22 - a2y * g12) * inverseDet;
    const Floats b1z = (a1z * g22 - a2z * g12) * inverseDet;
    const Floats b2x = (a2x * g11 - a1x * g12) * inverseDet, b2y = (a2y * g11 - a1y * g12) * inverseDet;
    const Floats b2z = (a2z * g11 - a1z * g12) * inverseDet;
    const Floats mx = a1y * a2z - a1z * a2y, my = a1z * a2x - a1x * a2z, mz = a1x * a2y - a1y * a2x;
    const Floats z = cz * inverseT;
    const Floats aCentre = mx * x + my * y + mz * z;
    const Floats mSquare = mx * mx + my * my + mz * mz;
    // Seen edge on, the splat covers no area.
    ok &= aCentre * aCentre > 1e-12f * mSquare * (x * x + y * y + z * z);
    const Floats beta1 = b1x * x + b1y * y + b1z * z, beta2 = b2x * x + b2y * y + b2z * z;
    const Floats inverseFocalA = 1.0f / (focal * aCentre);
    const Floats s = t * inverseFocalA;
    const Floats l1x = s * (aCentre * b1x - beta1 * mx), l1y = -s * (aCentre * b1y - beta1 * my);
    const Floats l2x = s * (aCentre * b2x - beta2 * mx), l2y = -s * (aCentre * b2y - beta2 * my);
    const Floats ax = mx * inverseFocalA, ay = -my * inverseFocalA;
    const Floats depthSlope = -camera.depthStep(inverseT, t);
    const Floats dx = depthSlope * ax, dy = depthSlope * ay;
    ok &= isFinite(l1x + l1y + l2x + l2y + ax + ay + dx + dy);

    const Floats nx0 = surfels.nx, ny0 = surfels.ny, nz0 = surfels.nz;
    Floats nx = normalMatrix[0] * nx0 + normalMatrix[3] * ny0 + normalMatrix[6] * nz0;
    Floats ny = normalMatrix[1] * nx0 + normalMatrix[4] * ny0 + normalMatrix[7] * nz0;
    Floats nz = normalMatrix[2] * nx0 + normalMatrix[5] * ny0 + normalMatrix[8] * nz0;
    Floats nSquare = nx * nx + ny * ny + nz * nz;
    // Without a usable normal, the axes give one.
    const Ints fallBack = ~((nSquare > 0.0f) & isFinite(nSquare));
    nx = fallBack ? mx : nx, ny = fallBack ? my : ny, nz = fallBack ? mz : nz;
    nSquare = fallBack ? mSquare : nSquare;
    const Floats inverseLength = 1.0f / squareRoot(nSquare);
    const Floats cosine = (nx * cx + ny * cy + nz * cz) * inverseLength / squareRoot(cx * cx + cy * cy + cz * cz);

    // Four splats a row of four vectors, transposed into four rows of one splat each.
    Ints corner0 = (x0 & 0xffff) | (y0 << 16), corner1 = (x1 & 0xffff) | (y1 << 16);
    Ints centreXBits = Ints(centreX), centreYBits = Ints(centreY);
    Ints l1xBits = Ints(l1x), l1yBits = Ints(l1y), l2xBits = Ints(l2x), l2yBits = Ints(l2y);
    Ints axBits = Ints(ax), ayBits = Ints(ay), d0Bits = Ints(camera.depthAt(inverseT)), dxBits = Ints(dx);
    Ints dyBits = Ints(dy), toleranceBits = Ints(camera.depthStep(inverseT, depthToleranceInReach * reach));
    Ints normal = ScreenSplat::packNormals(nx * inverseLength, ny * inverseLength, nz * inverseLength);
    Ints rgb;
    for (std::uint32_t k = 0; k < lanes; ++k)
        rgb[k] = std::int32_t(colour == Colour::shaded
                                  ? SurfelShader::shade(QRgb(surfels.color[k]), std::uint32_t(surfels.flags[k]), cosine[k])
                                  : SurfelShader::getAlbedo(QRgb(surfels.color[k]), std::uint32_t(surfels.flags[k])));
    transpose(corner0, corner1, centreXBits, centreYBits);
    transpose(l1xBits, l1yBits, l2xBits, l2yBits);
    transpose(axBits, ayBits, d0Bits, dxBits);
    transpose(dyBits, toleranceBits, normal, rgb);
    const Ints rows[lanes][4] = {{corner0, l1xBits, axBits, dyBits},
                                 {corner1, l1yBits, ayBits, toleranceBits},
                                 {centreXBits, l2xBits, d0Bits, normal},
                                 {centreYBits, l2yBits, dxBits, rgb}};
    // Every lane is written, and those that do not show are written over by the next.
    std::uint32_t n = 0;
    for (std::uint32_t k = 0; k < lanes; ++k) {
        store(reinterpret_cast<char*>(out + n), rows[k]);
        n += ok[k] != 0;
    }
    return n;
}

FLOAT_LANES_ALSO_FOR_AVX2 std::uint32_t SplatProjector::project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                                      ScreenSplat* out) const
{
    std::uint32_t n = 0;
    for (std::uint32_t start = begin; start < end; start += lanes)
        n += project(SurfelLanes::read(chunk, start, end), out + n);
    return n;
}
