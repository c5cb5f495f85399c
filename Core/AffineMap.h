#pragma once

#include "Vector3D.h"

// An affine map of 3D space in double precision, from a column-major 4x4 float matrix (its last
// row is ignored). Round trips through two maps and their inverses therefore stay at float
// precision however large the coordinates are.
class AffineMap
{
public:
    explicit AffineMap(const float* columnMajor);

    Vector3D point(const Vector3D& p) const;
    // Directions: no translation.
    Vector3D vector(const Vector3D& v) const;
    // The image of (x, y, z), in double; for callers that have not rounded to float yet.
    void point(double x, double y, double z, double* out) const;

    // A singular map inverts to the identity, so callers never see NaN from a degenerate matrix.
    AffineMap inverse() const;

    // The image of the origin: for a map into a space, where that space's origin lies.
    Vector3D getTranslation() const { return Vector3D(float(m[12]), float(m[13]), float(m[14])); }

private:
    AffineMap() = default;

    double m[16];
};
