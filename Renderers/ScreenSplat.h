#pragma once

#include "FloatLanes.h"

#include <cstdint>

// A surfel as it lies on the screen (SplatProjector), in one cache line: the pixels its ellipse may
// cover and, per pixel offset (du, dv) from its projected centre, where the pixel's ray meets the
// splat's plane. With u and v the coordinates of that point along the two tangent axes (in units
// of the axes),
//     u a = l1x du + l1y dv,   v a = l2x du + l2y dv,   a = 1 + ax du + ay dv,
// so the pixel lies in the ellipse when (u a)^2 + (v a)^2 <= a^2, without a division, and its
// radial position is r^2 = u^2 + v^2. Depth is affine in (du, dv) across the plane.
struct alignas(64) ScreenSplat
{
    // Unit normals of a lane's width of splats in ten bits a component, rounded half away from zero.
    template <class V>
    FLOAT_LANES_INLINE static FloatLanes::MaskOf<V> packNormals(V x, V y, V z)
    {
        auto component = [](V v, int shift) FLOAT_LANES_INLINE {
            const V half = v < 0.0f ? FloatLanes::splat<V>(-0.5f) : FloatLanes::splat<V>(0.5f);
            return (__builtin_convertvector(v * 511.0f + half, FloatLanes::MaskOf<V>) & 0x3ff) << shift;
        };
        return component(x, 0) | component(y, 10) | component(z, 20);
    }
    static void unpackNormal(std::uint32_t packed, float& x, float& y, float& z)
    {
        auto component = [packed](int shift) {
            return float(std::int32_t(packed << (22 - shift)) >> 22) * (1.0f / 511.0f);
        };
        x = component(0), y = component(10), z = component(20);
    }

    // How squarely a lane's width of splats face the eye (the cosine of the angle between the plane
    // of their axes and the ray to their centres), in the top byte of rgb, rounded to 1/255.
    template <class V>
    FLOAT_LANES_INLINE static FloatLanes::MaskOf<V> packFacing(V cosine)
    {
        const V c = cosine <= 1.0f ? cosine : FloatLanes::splat<V>(1.0f); // also for NaN
        using U = FloatLanes::UnsignedOf<V>;
        return FloatLanes::MaskOf<V>(U(FloatLanes::floorOfPositive(c * 255.0f + 0.5f)) << 24u);
    }
    static float unpackFacing(std::uint32_t rgb) { return float(rgb >> 24) * (1.0f / 255.0f); }

    // The sums above at the pixel offset (du, dv), for one splat (float) or a lane's width of them:
    // a row's terms first, so that a walk along a row adds only du's, then the pixel's q = (u a)^2 +
    // (v a)^2, a^2 and depth, and whether it lies in the ellipse at a depth in [0, 1). The tiles walk
    // with these and the projector tests tiny boxes with them, so both reach the same pixels.
    template <class T>
    struct Row
    {
        T l1, l2, a, depth;
    };
    template <class T>
    FLOAT_LANES_INLINE static Row<T> rowAt(T dv, T l1y, T l2y, T ay, T d0, T dy)
    {
        return Row<T>{l1y * dv, l2y * dv, 1.0f + ay * dv, d0 + dy * dv};
    }
    template <class T>
    FLOAT_LANES_INLINE static auto reaches(const Row<T>& row, T du, T l1x, T l2x, T ax, T dx, T& q, T& a2, T& depth)
    {
        const T l1 = row.l1 + l1x * du, l2 = row.l2 + l2x * du, a = row.a + ax * du;
        q = l1 * l1 + l2 * l2, a2 = a * a, depth = row.depth + dx * du;
        return (q <= a2) & (depth >= 0.0f) & (depth < 1.0f);
    }

    // Inclusive pixel bounds, clipped to the view.
    std::int16_t x0, y0, x1, y1;
    float centreX, centreY;
    float l1x, l1y, l2x, l2y, ax, ay;
    // depth = d0 + dx du + dy dv
    float d0, dx, dy;
    // How far behind the front surface, in depth, a fragment of this splat still belongs to it.
    float tolerance;
    // The unit eye-space normal (packNormals), on either side.
    std::uint32_t normal;
    // 0xffrrggbb: the surfel's tinted colour with its facing (packFacing) in ff, or 0x00rrggbb: that
    // colour lit flat (SplatProjector::Colour).
    std::uint32_t rgb;
};

static_assert(sizeof(ScreenSplat) == 64);
