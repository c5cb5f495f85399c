#include "ScreenSplat.h"

#include "RasterRenderer.h"
#include "RenderCamera.h"
#include "SurfelInterface.h"
#include "SurfelShader.h"

#include <algorithm>
#include <cmath>

namespace {

// Fragments up to this many times a splat's larger axis behind the front surface blend with it:
// enough for the overlapping splats of one curved surface, too little to reach through a wall.
constexpr float depthToleranceInAxes = 1.0f;

// The pixels whose centres may lie in the projected ellipse: the bounds of its parallelogram's
// projected corners, clipped to the view.
bool projectBounds(const Vector3D& c, const Vector3D& a1, const Vector3D& a2, const RenderCamera& camera,
                   ScreenSplat& s)
{
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (float s1 : {-1.0f, 1.0f})
        for (float s2 : {-1.0f, 1.0f}) {
            const Vector3D e = c + a1 * s1 + a2 * s2;
            const float t = -e.z;
            if (!(t > camera.getNearPlane()))
                return false;
            const float x = camera.pixelX(e.x, 1.0f / t), y = camera.pixelY(e.y, 1.0f / t);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    const int width = camera.getWidth(), height = camera.getHeight();
    const float limit = RasterRenderer::maximumFootprint * float(std::max(width, height));
    if (!(maxX - minX <= limit && maxY - minY <= limit))
        return false;
    if (maxX < 0.0f || maxY < 0.0f || minX > float(width - 1) || minY > float(height - 1))
        return false;
    s.x0 = std::int16_t(std::max(int(std::ceil(minX)), 0));
    s.y0 = std::int16_t(std::max(int(std::ceil(minY)), 0));
    s.x1 = std::int16_t(std::min(int(std::floor(maxX)), width - 1));
    s.y1 = std::int16_t(std::min(int(std::floor(maxY)), height - 1));
    return s.x0 <= s.x1 && s.y0 <= s.y1;
}

// The ray through offset (du, dv) meets the plane c + u a1 + v a2 where its direction d satisfies
// u = b1 . p, v = b2 . p for p = d (m . c) / (m . d) - c, with m = a1 x a2 and (b1, b2) the dual
// basis of the axes; multiplied by m . d / (m . c) everything is linear in (du, dv).
bool setUpEquations(const Vector3D& c, const Vector3D& a1, const Vector3D& a2, const RenderCamera& camera,
                    ScreenSplat& q)
{
    const float t = -c.z;
    const Vector3D m = Vector3D::crossProduct(a1, a2);
    const float g11 = a1.getSquaredLength(), g22 = a2.getSquaredLength(), g12 = Vector3D::dotProduct(a1, a2);
    const float det = g11 * g22 - g12 * g12;
    if (!(det > 1e-10f * g11 * g22) || !std::isfinite(det))
        return false;
    const Vector3D b1 = (a1 * g22 - a2 * g12) / det;
    const Vector3D b2 = (a2 * g11 - a1 * g12) / det;
    const Vector3D direction = c / t;
    const float aCentre = Vector3D::dotProduct(m, direction);
    // Seen edge on, the splat covers no area.
    if (!(std::fabs(aCentre) > 1e-6f * std::sqrt(m.getSquaredLength() * direction.getSquaredLength())))
        return false;
    const float beta1 = Vector3D::dotProduct(b1, direction), beta2 = Vector3D::dotProduct(b2, direction);
    const float focal = camera.getFocalLength();
    const float s = t / (focal * aCentre);
    q.l1x = s * (aCentre * b1.x - beta1 * m.x);
    q.l1y = -s * (aCentre * b1.y - beta1 * m.y);
    q.l2x = s * (aCentre * b2.x - beta2 * m.x);
    q.l2y = -s * (aCentre * b2.y - beta2 * m.y);
    q.ax = m.x / (focal * aCentre);
    q.ay = -m.y / (focal * aCentre);
    q.d0 = camera.depthAt(1.0f / t);
    const float k = -camera.depthStep(1.0f / t, t);
    q.dx = k * q.ax;
    q.dy = k * q.ay;
    return std::isfinite(q.l1x + q.l1y + q.l2x + q.l2y + q.ax + q.ay + q.dx + q.dy);
}

} // namespace

bool ScreenSplat::project(const SurfelInterface& surfel, const RenderCamera& camera, Colour colour, ScreenSplat& out)
{
    const Vector3D c = camera.toEye(surfel.getPosition());
    Vector3D a1 = camera.toEyeVector(surfel.getTangentAxisOne());
    Vector3D a2 = camera.toEyeVector(surfel.getTangentAxisTwo());
    if (surfel.isFlagOn(SurfelInterface::THIN)) {
        a1 *= 1.0f / 3.0f;
        a2 *= 1.0f / 3.0f;
    }
    if (!c.isFinite() || !a1.isFinite() || !a2.isFinite())
        return false;
    if (!projectBounds(c, a1, a2, camera, out) || !setUpEquations(c, a1, a2, camera, out))
        return false;

    const float inverseDistance = -1.0f / c.z;
    out.centreX = camera.pixelX(c.x, inverseDistance);
    out.centreY = camera.pixelY(c.y, inverseDistance);
    const float largerAxis = std::sqrt(std::max(a1.getSquaredLength(), a2.getSquaredLength()));
    out.tolerance = camera.depthStep(inverseDistance, depthToleranceInAxes * largerAxis);

    Vector3D normal = camera.toEyeNormal(surfel.getNormal());
    if (!normal.isFinite() || normal.getSquaredLength() == 0.0f)
        normal = Vector3D::crossProduct(a1, a2);
    const float cosine = Vector3D::dotProduct(normal, c) / std::sqrt(normal.getSquaredLength() * c.getSquaredLength());
    normal.normalize();
    // Both sides are lit: blended normals must agree on the side they face.
    if (cosine > 0.0f)
        normal = -normal;
    out.nx = normal.x, out.ny = normal.y, out.nz = normal.z;
    out.rgb = colour == Colour::shaded ? SurfelShader::shade(surfel.getDiffuseColor(), surfel.getFlags(), cosine)
                                       : SurfelShader::getAlbedo(surfel.getDiffuseColor(), surfel.getFlags());
    return true;
}
