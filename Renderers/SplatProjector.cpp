#include "SplatProjector.h"

#include "FloatLanes.h"
#include "RasterRenderer.h"
#include "RenderCamera.h"
#include "SurfelShader.h"

#include <algorithm>

using namespace FloatLanes;

namespace {

// Fragments up to this many times a splat's reach behind the front surface blend with it: enough
// for the overlapping splats of one curved surface, too little to reach through a wall.
constexpr float depthToleranceInReach = 0.75f;

} // namespace

// Surfels in columns, and the results per surfel.
struct alignas(16) SplatProjector::Batch
{
    static constexpr std::uint32_t n = batchSize;
    float px[n], py[n], pz[n], nx[n], ny[n], nz[n];
    float a1x[n], a1y[n], a1z[n], a2x[n], a2y[n], a2z[n];
    // 1, 1/3 for a thin surfel, 0 for a slot without a surfel.
    float shrink[n];
    std::uint32_t color[n], flags[n];

    std::int32_t shows[n];
    std::int32_t x0[n], y0[n], x1[n], y1[n];
    float centreX[n], centreY[n], l1x[n], l1y[n], l2x[n], l2y[n], ax[n], ay[n], d0[n], dx[n], dy[n];
    float tolerance[n], cosine[n];
    std::uint32_t normal[n];
};

SplatProjector::SplatProjector(const RenderCamera& renderCamera, Colour splatColour)
    : camera(renderCamera), colour(splatColour)
{
}

void SplatProjector::project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                             std::vector<ScreenSplat>& out) const
{
    Batch batch;
    for (std::uint32_t start = begin; start < end; start += batchSize) {
        gather(chunk, start, std::min(batchSize, end - start), batch);
        for (std::uint32_t k = 0; k < batchSize; k += lanes)
            compute(batch, k);
        emit(batch, out);
    }
}

void SplatProjector::gather(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t n,
                            Batch& b) const
{
    for (std::uint32_t k = 0; k < batchSize; ++k) {
        // A slot without a surfel is not read (under AddressSanitizer it is poisoned).
        if (k >= n || chunk.live[start + k] == 0) {
            b.px[k] = b.py[k] = b.pz[k] = b.nx[k] = b.ny[k] = b.nz[k] = 0.0f;
            b.a1x[k] = b.a1y[k] = b.a1z[k] = b.a2x[k] = b.a2y[k] = b.a2z[k] = b.shrink[k] = 0.0f;
            b.color[k] = b.flags[k] = 0;
            continue;
        }
        const SurfelInterface& s = chunk.surfels[start + k];
        const Vector3D &p = s.getPosition(), &normal = s.getNormal();
        const Vector3D &a1 = s.getTangentAxisOne(), &a2 = s.getTangentAxisTwo();
        b.px[k] = p.x, b.py[k] = p.y, b.pz[k] = p.z;
        b.nx[k] = normal.x, b.ny[k] = normal.y, b.nz[k] = normal.z;
        b.a1x[k] = a1.x, b.a1y[k] = a1.y, b.a1z[k] = a1.z;
        b.a2x[k] = a2.x, b.a2y[k] = a2.y, b.a2z[k] = a2.z;
        b.shrink[k] = s.isFlagOn(SurfelInterface::THIN) ? 1.0f / 3.0f : 1.0f;
        b.color[k] = s.getDiffuseColor();
        b.flags[k] = s.getFlags();
    }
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
void SplatProjector::compute(Batch& b, std::uint32_t k) const
{
    const float* m = camera.getObjectToEye();
    const float* normalMatrix = camera.getNormalMatrix();
    const float focal = camera.getFocalLength();
    const int width = camera.getWidth(), height = camera.getHeight();
    const float limit = 0.5f * RasterRenderer::maximumFootprint * float(std::max(width, height));
    const Floats zero = splat(0.0f);

    const Floats px = load(b.px + k), py = load(b.py + k), pz = load(b.pz + k), shrink = load(b.shrink + k);
    const Floats cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
    const Floats cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
    const Floats cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
    auto axis = [&](const float* x, const float* y, const float* z, int row) {
        return (m[row] * load(x + k) + m[4 + row] * load(y + k) + m[8 + row] * load(z + k)) * shrink;
    };
    const Floats a1x = axis(b.a1x, b.a1y, b.a1z, 0), a1y = axis(b.a1x, b.a1y, b.a1z, 1);
    const Floats a1z = axis(b.a1x, b.a1y, b.a1z, 2);
    const Floats a2x = axis(b.a2x, b.a2y, b.a2z, 0), a2y = axis(b.a2x, b.a2y, b.a2z, 1);
    const Floats a2z = axis(b.a2x, b.a2y, b.a2z, 2);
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

    const Floats nx0 = load(b.nx + k), ny0 = load(b.ny + k), nz0 = load(b.nz + k);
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

    store(b.shows + k, ok);
    store(b.x0 + k, x0), store(b.y0 + k, y0), store(b.x1 + k, x1), store(b.y1 + k, y1);
    store(b.centreX + k, centreX), store(b.centreY + k, centreY);
    store(b.l1x + k, l1x), store(b.l1y + k, l1y), store(b.l2x + k, l2x), store(b.l2y + k, l2y);
    store(b.ax + k, ax), store(b.ay + k, ay);
    store(b.d0 + k, camera.depthAt(inverseT)), store(b.dx + k, dx), store(b.dy + k, dy);
    store(b.tolerance + k, camera.depthStep(inverseT, depthToleranceInReach * reach));
    store(b.normal + k, ScreenSplat::packNormals(nx * inverseLength, ny * inverseLength, nz * inverseLength));
    store(b.cosine + k, cosine);
}

void SplatProjector::emit(const Batch& b, std::vector<ScreenSplat>& out) const
{
    for (std::uint32_t k = 0; k < batchSize; ++k) {
        if (!b.shows[k])
            continue;
        ScreenSplat& s = out.emplace_back();
        s.x0 = std::int16_t(b.x0[k]), s.y0 = std::int16_t(b.y0[k]);
        s.x1 = std::int16_t(b.x1[k]), s.y1 = std::int16_t(b.y1[k]);
        s.centreX = b.centreX[k], s.centreY = b.centreY[k];
        s.l1x = b.l1x[k], s.l1y = b.l1y[k], s.l2x = b.l2x[k], s.l2y = b.l2y[k], s.ax = b.ax[k], s.ay = b.ay[k];
        s.d0 = b.d0[k], s.dx = b.dx[k], s.dy = b.dy[k];
        s.tolerance = b.tolerance[k];
        s.normal = b.normal[k];
        s.rgb = colour == Colour::shaded ? SurfelShader::shade(b.color[k], b.flags[k], b.cosine[k])
                                         : SurfelShader::getAlbedo(b.color[k], b.flags[k]);
    }
}
