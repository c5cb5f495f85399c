#include "SplatRenderer.h"

#include "RenderCamera.h"
#include "SurfelShader.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace {

struct PixelBox
{
    int x0, y0, x1, y1;
};

// The pixels whose centres may lie in the projected ellipse: the bounds of its parallelogram's
// projected corners, clipped to the view. False when the splat shows nowhere or must be skipped.
bool projectBounds(const Vector3D& c, const Vector3D& a1, const Vector3D& a2, const RenderCamera& camera,
                   PixelBox& box)
{
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (float s1 : {-1.0f, 1.0f})
        for (float s2 : {-1.0f, 1.0f}) {
            const Vector3D e = c + a1 * s1 + a2 * s2;
            const float t = -e.z;
            if (!(t > camera.nearPlane))
                return false;
            const float x = camera.pixelX(e, t), y = camera.pixelY(e, t);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    const float limit = RasterRenderer::maximumFootprint * float(std::max(camera.width, camera.height));
    if (!(maxX - minX <= limit && maxY - minY <= limit))
        return false;
    if (maxX < 0.0f || maxY < 0.0f || minX > float(camera.width - 1) || minY > float(camera.height - 1))
        return false;
    box.x0 = std::max(int(std::ceil(minX)), 0);
    box.y0 = std::max(int(std::ceil(minY)), 0);
    box.x1 = std::min(int(std::floor(maxX)), camera.width - 1);
    box.y1 = std::min(int(std::floor(maxY)), camera.height - 1);
    return box.x0 <= box.x1 && box.y0 <= box.y1;
}

// For the pixel offset (du, dv) from the projected centre, with the ray meeting the splat's plane at
// in-plane coordinates (u, v) along the axes: l1 = u * a, l2 = v * a, all three linear in (du, dv),
// so the ellipse test l1^2 + l2^2 <= a^2 needs no division. The depth is linear in (du, dv) as well.
struct SplatEquations
{
    float l1x, l1y, l2x, l2y, a0, ax, ay;
    float d0, dx, dy;
};

bool setUpEquations(const Vector3D& c, const Vector3D& a1, const Vector3D& a2, const RenderCamera& camera,
                    SplatEquations& q)
{
    const float t = -c.z;
    const Vector3D m = Vector3D::crossProduct(a1, a2);
    const float g11 = a1.getSquaredLength(), g22 = a2.getSquaredLength(), g12 = Vector3D::dotProduct(a1, a2);
    const float det = g11 * g22 - g12 * g12;
    if (!(det > 1e-10f * g11 * g22) || !std::isfinite(det))
        return false;
    // The dual basis of the axes within their plane: b1 . a1 = 1, b1 . a2 = 0, and so on.
    const Vector3D b1 = (a1 * g22 - a2 * g12) / det;
    const Vector3D b2 = (a2 * g11 - a1 * g12) / det;
    const Vector3D direction = c / t;
    const float aCentre = Vector3D::dotProduct(m, direction);
    // Seen edge on, the splat covers no area.
    if (!(std::fabs(aCentre) > 1e-6f * std::sqrt(m.getSquaredLength() * direction.getSquaredLength())))
        return false;
    const float beta1 = Vector3D::dotProduct(b1, direction), beta2 = Vector3D::dotProduct(b2, direction);
    const float s = t / camera.focal;
    q.l1x = s * (aCentre * b1.x - beta1 * m.x);
    q.l1y = -s * (aCentre * b1.y - beta1 * m.y);
    q.l2x = s * (aCentre * b2.x - beta2 * m.x);
    q.l2y = -s * (aCentre * b2.y - beta2 * m.y);
    q.a0 = aCentre;
    q.ax = m.x / camera.focal;
    q.ay = -m.y / camera.focal;
    q.d0 = camera.depthAt(t);
    const float k = -camera.depthOffset / (t * aCentre);
    q.dx = k * q.ax;
    q.dy = k * q.ay;
    return std::isfinite(q.l1x + q.l1y + q.l2x + q.l2y + q.ax + q.ay + q.dx + q.dy);
}

void rasteriseSplat(const SurfelInterface& surfel, const RenderCamera& camera, FrameBuffer& buffer)
{
    const Vector3D c = camera.toEye(surfel.getPosition());
    Vector3D a1 = camera.toEyeVector(surfel.getTangentAxisOne());
    Vector3D a2 = camera.toEyeVector(surfel.getTangentAxisTwo());
    if (surfel.isFlagOn(SurfelInterface::THIN)) {
        a1 *= 1.0f / 3.0f;
        a2 *= 1.0f / 3.0f;
    }
    if (!c.isFinite() || !a1.isFinite() || !a2.isFinite())
        return;
    PixelBox box;
    SplatEquations q;
    if (!projectBounds(c, a1, a2, camera, box) || !setUpEquations(c, a1, a2, camera, q))
        return;

    Vector3D normal = camera.toEyeNormal(surfel.getNormal());
    if (!normal.isFinite() || normal.getSquaredLength() == 0.0f)
        normal = Vector3D::crossProduct(a1, a2);
    const float cosine = Vector3D::dotProduct(normal, c) / std::sqrt(normal.getSquaredLength() * c.getSquaredLength());
    const std::uint32_t rgb = SurfelShader::shade(surfel.getDiffuseColor(), surfel.getFlags(), cosine);

    const float t = -c.z;
    const float centreX = camera.pixelX(c, t), centreY = camera.pixelY(c, t);
    for (int y = box.y0; y <= box.y1; ++y) {
        const float dv = float(y) - centreY;
        const float l1Row = q.l1y * dv, l2Row = q.l2y * dv, aRow = q.a0 + q.ay * dv, depthRow = q.d0 + q.dy * dv;
        for (int x = box.x0; x <= box.x1; ++x) {
            const float du = float(x) - centreX;
            const float l1 = l1Row + q.l1x * du, l2 = l2Row + q.l2x * du, a = aRow + q.ax * du;
            if (l1 * l1 + l2 * l2 > a * a)
                continue;
            const float depth = depthRow + q.dx * du;
            if (depth >= 0.0f && depth < 1.0f)
                buffer.plot(x, y, depth, rgb);
        }
    }
}

} // namespace

void SplatRenderer::draw(QImage& frame, std::vector<float>& depth)
{
    buffer.reset(frame.width(), frame.height());
    forEachObject(frame.width(), frame.height(), [this](const RenderCamera& camera, const SurfelCollection& surfels) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.getNofChunks()),
                          [&](const tbb::blocked_range<std::size_t>& chunks) {
                              for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                                  const SurfelCollection::Chunk chunk = surfels.getChunk(c);
                                  for (std::uint32_t i = 0; i < chunk.size; ++i)
                                      if (chunk.live[i])
                                          rasteriseSplat(chunk.surfels[i], camera, buffer);
                              }
                          });
    });
    buffer.resolve(frame, depth);
}
