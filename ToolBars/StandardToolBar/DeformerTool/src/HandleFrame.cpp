/*
 * Builds an orthonormal frame from an axis direction: the axis is scaled to unit length, a
 * perpendicular gives U, and their cross product gives V.
 */
#include "HandleFrame.h"

#include <cmath>

Vector3D perpendicularOf(const Vector3D& a)
{
    const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    // For (1, 2, 3) x is smallest, giving (0, -3, 2), whose dot product with the input is -6 + 6 =
    // 0.
    if (ax < ay)
        return ax < az ? Vector3D(0.0f, -a.z, a.y) : Vector3D(-a.y, a.x, 0.0f);
    return az > ay ? Vector3D(a.z, 0.0f, -a.x) : Vector3D(-a.y, a.x, 0.0f);
}

Vector3D unitOrZero(Vector3D v)
{
    const float length = v.getLength();
    return length != 0.0f ? v / length : v;
}

void setRotationFrame(HandleTransformation& step, const Vector3D& centre, const Vector3D& direction)
{
    step.rotationCentre = centre;
    step.rotationAxis = unitOrZero(direction);
    step.rotationPlaneU = perpendicularOf(step.rotationAxis);
    step.rotationPlaneV = Vector3D::crossProduct(step.rotationAxis, step.rotationPlaneU);
    step.rotationPlaneU.normalize();
    step.rotationPlaneV.normalize();
}
