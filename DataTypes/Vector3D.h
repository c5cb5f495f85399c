/*
 * Vector arithmetic on three floats, inline except for normalization and projection. The class has
 * no virtual functions and no other data, because callers may read an array of it as a plain float
 * array. Operations don't check for overflow or NaN; isFinite() is there for callers that need to
 * know.
 */
#pragma once

#include <cmath>

// Three floats and nothing else: arrays of Vector3D are read as consecutive (x, y, z) triples.
class Vector3D
{
public:
    Vector3D() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3D(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
    Vector3D(const Vector3D& other) = default;
    Vector3D& operator=(const Vector3D& other) = default;

    // Steps from x to its neighbours in memory, so y and z must stay declared right after it. The
    // index must be 0, 1 or 2; it is not checked.
    float& operator[](int index) { return (&x)[index]; }
    float operator[](int index) const { return (&x)[index]; }

    Vector3D operator+(const Vector3D& o) const { return Vector3D(x + o.x, y + o.y, z + o.z); }
    Vector3D operator-(const Vector3D& o) const { return Vector3D(x - o.x, y - o.y, z - o.z); }
    Vector3D operator-() const { return Vector3D(-x, -y, -z); }
    Vector3D operator*(float f) const { return Vector3D(x * f, y * f, z * f); }
    // No test for zero: dividing by 0 gives infinite or NaN components.
    Vector3D operator/(float f) const { return Vector3D(x / f, y / f, z / f); }

    Vector3D& operator+=(const Vector3D& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3D& operator-=(const Vector3D& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3D& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    // Exact comparison without a tolerance; a vector with a NaN component differs even from
    // itself.
    bool operator==(const Vector3D& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3D& o) const { return !(*this == o); }

    // Squares leave the range of float early: a component above about 1.8e19 gives infinity, and
    // components below about 1e-23 give 0, so a tiny vector can count as zero.
    float getSquaredLength() const { return x * x + y * y + z * z; }
    float getLength() const { return std::sqrt(getSquaredLength()); }

    // Scales to unit length and returns the former length. A zero vector stays zero.
    float normalize();

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    // Right-handed: the x axis times the y axis gives the z axis, and swapping a and b flips the
    // sign. The length is twice the area of the triangle that a and b span.
    static Vector3D crossProduct(const Vector3D& a, const Vector3D& b)
    {
        return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    static float dotProduct(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // The component of v along onto; zero when onto is the zero vector.
    static Vector3D projectOntoVector(const Vector3D& v, const Vector3D& onto);

    float x;
    float y;
    float z;
};

inline Vector3D operator*(float f, const Vector3D& v) { return v * f; }

// Fails the build if a further member or a virtual function would break the triples.
static_assert(sizeof(Vector3D) == 3 * sizeof(float), "Vector3D must be exactly three floats");
