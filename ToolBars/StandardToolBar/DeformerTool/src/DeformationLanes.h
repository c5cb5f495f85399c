#pragma once

#include "DeformableSurfel.h"
#include "FloatLanes.h"
#include "Vector3D.h"

#include <cmath>
#include <cstdint>

// The arithmetic of a deformation step, written once for a Vector3D and for points in lanes of V
// (four or eight surfels at a time): every lane gets exactly the bits of the point moved alone.
// Everything is inlined into the loop that uses it, so that the loop's AVX2 build builds it too.
namespace DeformationLanes {

// Points of V's lanes, coordinate by coordinate, with Vector3D's arithmetic in the same order.
template <class V>
struct LanePoint
{
    V x, y, z;

    FLOAT_LANES_INLINE LanePoint operator+(const LanePoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    FLOAT_LANES_INLINE LanePoint operator-(const LanePoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    FLOAT_LANES_INLINE LanePoint operator*(V f) const { return {x * f, y * f, z * f}; }
};

FLOAT_LANES_INLINE inline float dot(const Vector3D& a, const Vector3D& b)
{
    return Vector3D::dotProduct(a, b);
}

template <class V>
FLOAT_LANES_INLINE inline V dot(const LanePoint<V>& a, const LanePoint<V>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class V>
FLOAT_LANES_INLINE inline LanePoint<V> broadcast(const Vector3D& v)
{
    return {FloatLanes::splat<V>(v.x), FloatLanes::splat<V>(v.y), FloatLanes::splat<V>(v.z)};
}

// The step with every vector in all lanes, for movePoint on LanePoints.
template <class V>
struct LaneStep
{
    FLOAT_LANES_INLINE explicit LaneStep(const HandleTransformation& step)
        : translation(broadcast<V>(step.translation)), rotationCentre(broadcast<V>(step.rotationCentre)),
          rotationAxis(broadcast<V>(step.rotationAxis)), rotationPlaneU(broadcast<V>(step.rotationPlaneU)),
          rotationPlaneV(broadcast<V>(step.rotationPlaneV))
    {
    }

    LanePoint<V> translation, rotationCentre, rotationAxis, rotationPlaneU, rotationPlaneV;
};

// The cosine and sine of a point's share of the step's angle: the blend value scales the angle, so
// partly weighted points travel on arcs about the axis.
template <class Scalar>
struct Turn
{
    Scalar c;
    Scalar s;
};

FLOAT_LANES_INLINE inline Turn<float> turnOf(float blendValue, const HandleTransformation& step)
{
    const float theta = step.angle * blendValue;
    return {std::cos(theta), std::sin(theta)};
}

template <class V>
FLOAT_LANES_INLINE inline Turn<V> turnOf(V blendValues, const HandleTransformation& step)
{
    constexpr std::uint32_t n = FloatLanes::nOfLanes<V>;
    // Whole vectors at once: writing single lanes of a vector in memory stalls its next read.
    float c[n], s[n];
#pragma GCC unroll 8
    for (std::uint32_t j = 0; j < n; ++j) {
        const Turn<float> t = turnOf(blendValues[j], step);
        c[j] = t.c;
        s[j] = t.s;
    }
    return {FloatLanes::load<V>(c), FloatLanes::load<V>(s)};
}

// Whether every lane of a, b and c holds the same bits (+0 and -0 differ: their sines do).
template <class V>
FLOAT_LANES_INLINE inline bool allLanesAlike(V a, V b, V c)
{
    using I = FloatLanes::MaskOf<V>;
    const I first = I(FloatLanes::splat<V>(a[0]));
    const I differences = (I(a) ^ first) | (I(b) ^ first) | (I(c) ^ first);
    if constexpr (sizeof(V) == 16)
        return !FloatLanes::anyOf(differences != 0);
    else
        return !FloatLanes::anyOf(FloatLanes::Ints(FloatLanes::lowHalf(differences) | FloatLanes::highHalf(differences))
                                  != 0);
}

// point moved by the step weighted with blendValue (turn is turnOf(blendValue) when the step
// rotates), for a Vector3D and for the lanes of a LanePoint. The step's two switches are template
// arguments, so that the per-surfel loops carry no tests.
template <bool rotate, bool translate, class Point, class Scalar, class Step>
FLOAT_LANES_INLINE inline Point movePoint(const Point& point, Scalar blendValue, const Turn<Scalar>& turn, const Step& step)
{
    Point result = point;
    if constexpr (rotate) {
        const Point q = point - step.rotationCentre;
        const Scalar d = dot(q, step.rotationPlaneU);
        const Scalar e = dot(q, step.rotationPlaneV);
        const Scalar h = dot(step.rotationAxis, q);
        const Scalar d2 = d * turn.c - e * turn.s;
        const Scalar e2 = d * turn.s + e * turn.c;
        result = ((step.rotationPlaneU * d2 + step.rotationPlaneV * e2) + step.rotationAxis * h) + step.rotationCentre;
    }
    if constexpr (translate)
        result = result + step.translation * blendValue;
    return result;
}

// Vector3D::crossProduct and Vector3D::normalize lane by lane: the same arithmetic, so the same
// normals.
template <class V>
FLOAT_LANES_INLINE inline LanePoint<V> unitNormalOf(const LanePoint<V>& a, const LanePoint<V>& b)
{
    LanePoint<V> n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const V length = FloatLanes::squareRoot(n.x * n.x + n.y * n.y + n.z * n.z);
    const V inverse = 1.0f / length;
    const auto positive = length > 0.0f;
    n.x = positive ? n.x * inverse : n.x;
    n.y = positive ? n.y * inverse : n.y;
    n.z = positive ? n.z * inverse : n.z;
    return n;
}

} // namespace DeformationLanes
