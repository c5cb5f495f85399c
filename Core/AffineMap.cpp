/*
 * Applies and inverts affine maps in double, rounding to float where a Vector3D is returned. The
 * float overload of point() runs through the double one, and inverse() keeps its coefficients in
 * double.
 */
#include "AffineMap.h"

#include <cmath>

AffineMap::AffineMap(const float* columnMajor)
{
    for (int i = 0; i < 16; ++i)
        m[i] = columnMajor[i];
}

Vector3D AffineMap::point(const Vector3D& p) const
{
    double out[3];
    point(p.x, p.y, p.z, out);
    return Vector3D(float(out[0]), float(out[1]), float(out[2]));
}

void AffineMap::point(double x, double y, double z, double* out) const
{
    // Element (row, column) sits at m[4 * column + row], so the translation is m[12] to m[14].
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

Vector3D AffineMap::vector(const Vector3D& v) const
{
    return Vector3D(float(m[0] * v.x + m[4] * v.y + m[8] * v.z), float(m[1] * v.x + m[5] * v.y + m[9] * v.z),
                    float(m[2] * v.x + m[6] * v.y + m[10] * v.z));
}

AffineMap AffineMap::inverse() const
{
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    // Just an exact zero or a non-finite determinant counts as singular: a uniform scale of 1e-5
    // has determinant 1e-15 and is still inverted.
    if (det == 0.0 || !std::isfinite(det)) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return AffineMap(identity);
    }
    AffineMap r;
    const double s = 1.0 / det;
    r.m[0] = (e * k - f * h) * s;
    r.m[4] = (c * h - b * k) * s;
    r.m[8] = (b * f - c * e) * s;
    r.m[1] = (f * g - d * k) * s;
    r.m[5] = (a * k - c * g) * s;
    r.m[9] = (c * d - a * f) * s;
    r.m[2] = (d * h - e * g) * s;
    r.m[6] = (b * g - a * h) * s;
    r.m[10] = (a * e - b * d) * s;
    // Needs the inverted linear part from above: scale 2 with translation 6 inverts to scale 0.5
    // with translation -3.
    for (int row = 0; row < 3; ++row)
        r.m[12 + row] = -(r.m[row] * m[12] + r.m[4 + row] * m[13] + r.m[8 + row] * m[14]);
    r.m[3] = r.m[7] = r.m[11] = 0.0;
    r.m[15] = 1.0;
    return r;
}
