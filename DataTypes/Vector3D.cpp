/*
 * Normalization and projection, each keeping a zero length out of its division.
 */
#include "Vector3D.h"

float Vector3D::normalize()
{
    const float length = getLength();
    // A NaN length fails this test too and leaves the vector unchanged.
    if (length > 0.0f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    return length;
}

Vector3D Vector3D::projectOntoVector(const Vector3D& v, const Vector3D& onto)
{
    const float squaredLength = onto.getSquaredLength();
    if (squaredLength == 0.0f)
        return Vector3D(0.0f, 0.0f, 0.0f);
    // For v = (3, 4, 0) and onto = (2, 0, 0) the factor is 6 / 4 = 1.5, giving (3, 0, 0).
    return onto * (dotProduct(v, onto) / squaredLength);
}
