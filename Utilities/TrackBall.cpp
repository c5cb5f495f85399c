#include "TrackBall.h"

#include "Vector3D.h"

#include <algorithm>
#include <cmath>

namespace {

// Points near the centre lie on the sphere, points further out on a hyperbolic sheet, so that
// drags outside the ball still rotate smoothly (about the view axis, mostly).
Vector3D projectToBall(float x, float y)
{
    const float r = TrackBall::radius;
    const float d = std::sqrt(x * x + y * y);
    const float z = (d < r * 0.70710678f) ? std::sqrt(r * r - d * d) : (r * r / 2.0f) / d;
    return Vector3D(x, y, z);
}

} // namespace

bool TrackBall::calculateRotationMatrix(const float* in, float* out)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(in[i]))
            return false;
    if (in[0] == in[2] && in[1] == in[3])
        return false;

    const Vector3D from = projectToBall(in[0], -in[1]);
    const Vector3D to = projectToBall(in[2], -in[3]);
    Vector3D axis = Vector3D::crossProduct(from, to);
    if (!(axis.getSquaredLength() > 0.0f))
        return false;
    axis.normalize();

    const float t = std::clamp((to - from).getLength() / (2.0f * radius), -1.0f, 1.0f);
    const float angleInRadians = 2.0f * std::asin(t);
    out[0] = angleInRadians * 57.29577951308232f;
    out[1] = axis.x;
    out[2] = axis.y;
    out[3] = axis.z;
    return true;
}
