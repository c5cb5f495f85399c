/*
 * Checks the arithmetic of the 2D and 3D vectors and the starting state of the transformation
 * matrix. Two-operand operations run from one table through a common function pointer, while
 * scalars, lengths and indexing are tested directly. Results that are exact in float are compared
 * with EXPECT_EQ.
 */
#include "MyDataTypes.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Vector3DTest, IsExactlyThreeConsecutiveFloats)
{
    Vector3D points[2] = {Vector3D(1, 2, 3), Vector3D(4, 5, 6)};
    // The pointer walks from the first point into the second, so raw[3] must be points[1].x, which
    // is 4. Any padding or extra member in Vector3D would shift it.
    const float* raw = &points[0].x;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(raw[i], float(i + 1));
}

struct BinaryCase
{
    const char* name;
    Vector3D a, b, expected;
    // A plain function pointer holds static member functions as well as lambdas without captures,
    // so a case cannot capture anything.
    Vector3D (*operation)(const Vector3D&, const Vector3D&);
};

TEST(Vector3DTest, Operations)
{
    // The projection case works out as dot 8 over squared length 4, giving 2 times (0, 2, 0). Onto
    // a zero vector that quotient would be 0/0, hence a case of its own.
    const BinaryCase cases[] = {
        {"sum", {1, 2, 3}, {4, -5, 6}, {5, -3, 9}, [](const Vector3D& a, const Vector3D& b) { return a + b; }},
        {"difference", {1, 2, 3}, {4, -5, 6}, {-3, 7, -3}, [](const Vector3D& a, const Vector3D& b) { return a - b; }},
        {"x cross y is z", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, &Vector3D::crossProduct},
        {"y cross x is -z", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, &Vector3D::crossProduct},
        {"general cross", {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}, &Vector3D::crossProduct},
        {"projection", {3, 4, 5}, {0, 2, 0}, {0, 4, 0}, &Vector3D::projectOntoVector},
        {"projection onto zero", {3, 4, 5}, {0, 0, 0}, {0, 0, 0}, &Vector3D::projectOntoVector},
        {"in-place sum", {1, 1, 1}, {2, 3, 4}, {3, 4, 5}, [](const Vector3D& a, const Vector3D& b) {
             Vector3D c = a;
             c += b;
             return c;
         }},
        {"in-place difference", {1, 1, 1}, {2, 3, 4}, {-1, -2, -3}, [](const Vector3D& a, const Vector3D& b) {
             Vector3D c = a;
             c -= b;
             return c;
         }},
    };
    for (const BinaryCase& c : cases) {
        const Vector3D r = c.operation(c.a, c.b);
        EXPECT_EQ(r, c.expected) << c.name << ": (" << r.x << ", " << r.y << ", " << r.z << ")";
    }
}

TEST(Vector3DTest, ScalarsLengthsAndDots)
{
    EXPECT_EQ(Vector3D(1, -2, 3) * 2.0f, Vector3D(2, -4, 6));
    EXPECT_EQ(2.0f * Vector3D(1, -2, 3), Vector3D(2, -4, 6));
    EXPECT_EQ(Vector3D(1, 2, 2).getSquaredLength(), 9.0f);
    EXPECT_EQ(Vector3D::dotProduct(Vector3D(1, 2, 3), Vector3D(4, -5, 6)), 12.0f);

    Vector3D v(3, 0, 4);
    v.normalize();
    // The length is 5, so the components become 3/5 and 4/5.
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    Vector3D zero(0, 0, 0);
    zero.normalize();
    EXPECT_EQ(zero, Vector3D(0, 0, 0)) << "normalising zero must not make NaNs";
}

TEST(Vector2DTest, IndexArithmeticAndCopy)
{
    Vector2D v(1.5f, -2.0f);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -2.0f);
    v[1] = 4.0f;
    const Vector2D copy(v);
    EXPECT_EQ(copy + Vector2D(1, 1), Vector2D(2.5f, 5.0f));
    EXPECT_EQ(copy * 2.0f, Vector2D(3.0f, 8.0f));
}

TEST(TransformationMatrixTest, StartsAsIdentityAndDecaysToFloatPointer)
{
    MyDataTypes::TransformationMatrix16f m;
    float* raw = m;
    // In a 4 by 4 array the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(raw[i], (i % 5 == 0) ? 1.0f : 0.0f);
}
