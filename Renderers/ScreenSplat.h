#pragma once

#include <cstdint>

class RenderCamera;
class SurfelInterface;

// A surfel as it lies on the screen: the pixels its ellipse may cover and, per pixel offset
// (du, dv) from its projected centre, where the pixel's ray meets the splat's plane. With u and v
// the coordinates of that point along the two tangent axes (in units of the axes),
//     u a = l1x du + l1y dv,   v a = l2x du + l2y dv,   a = 1 + ax du + ay dv,
// so the pixel lies in the ellipse when (u a)^2 + (v a)^2 <= a^2, without a division, and its
// radial position is r^2 = u^2 + v^2. Depth is affine in (du, dv) across the plane.
struct ScreenSplat
{
    enum class Colour { albedo, shaded };

    // Projects a surfel for the camera's current object. False when it shows nowhere or must be
    // skipped: NaN or infinite values, zero or collinear axes, a footprint beyond
    // RasterRenderer::maximumFootprint, seen edge on, or a corner of the parallelogram of its axes
    // before the near plane. Thin surfels (flag 1024) get a third of their axes. colour chooses
    // between the surfel's tinted colour (lit per pixel later) and its colour lit here, flat.
    static bool project(const SurfelInterface& surfel, const RenderCamera& camera, Colour colour, ScreenSplat& out);

    float radialSquare(float l1, float l2, float a) const { return (l1 * l1 + l2 * l2) / (a * a); }

    // Inclusive pixel bounds, clipped to the view.
    std::int16_t x0, y0, x1, y1;
    float centreX, centreY;
    float l1x, l1y, l2x, l2y, ax, ay;
    // depth = d0 + dx du + dy dv
    float d0, dx, dy;
    // How far behind the front surface, in depth, a fragment of this splat still belongs to it.
    float tolerance;
    // Unit eye-space normal, turned towards the viewer.
    float nx, ny, nz;
    // 0x00rrggbb, as chosen by Colour.
    std::uint32_t rgb;
};
