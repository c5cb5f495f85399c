/*
 * A pair of floats whose arithmetic works component by component and returns new values.
 */
#pragma once

// A point or offset in two dimensions, used for pixel positions and coefficient pairs.
class Vector2D
{
public:
    Vector2D() : x(0.0f), y(0.0f) {}
    Vector2D(float xValue, float yValue) : x(xValue), y(yValue) {}
    Vector2D(const Vector2D& other) = default;
    Vector2D& operator=(const Vector2D& other) = default;
    // Being virtual, it adds a table pointer to every object, so an array of Vector2D is not a
    // plain run of (x, y) pairs.
    virtual ~Vector2D();

    // Every index other than 0 gives y, without a range check.
    float& operator[](int index) { return index == 0 ? x : y; }
    float operator[](int index) const { return index == 0 ? x : y; }

    Vector2D operator+(const Vector2D& other) const { return Vector2D(x + other.x, y + other.y); }
    Vector2D operator-(const Vector2D& other) const { return Vector2D(x - other.x, y - other.y); }
    Vector2D operator*(float factor) const { return Vector2D(x * factor, y * factor); }

    bool operator==(const Vector2D& other) const { return x == other.x && y == other.y; }

    float x;
    float y;
};

inline Vector2D operator*(float factor, const Vector2D& v) { return v * factor; }
