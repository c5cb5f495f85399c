/*
 * Checks the 4x4 float matrix routines by pushing points through them and comparing the results
 * with answers worked out by hand. A matrix is a flat array of 16 floats, so the diagonal sits at
 * indices 0, 5, 10 and 15, where i % 5 is 0. The tests hold no shared state; they build their
 * matrices locally and mostly judge them through apply and expectNear.
 */
#include "MatrixUtility.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares each component on its own with an absolute tolerance of 1e-5, which suits the small
// coordinates used here; what names the failing case.
void expectNear(const Vector3D& actual, const Vector3D& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

Vector3D apply(const float* m, const Vector3D& p)
{
    Vector3D out;
    MtrMultVector3DHom(m, p, &out);
    return out;
}

} // namespace

TEST(MatrixUtilityTest, IdentityAndCopy)
{
    float m[16];
    MtrUnity4x4f(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    float copy[16] = {};
    // An off-diagonal value makes the source differ from both the identity and the zeroed target,
    // so the check can only pass if the element was copied.
    m[13] = 7.0f;
    MtrCopy4x4f(m, copy);
    EXPECT_EQ(copy[13], 7.0f);
}

TEST(MatrixUtilityTest, TranslationLivesInElementsTwelveToFourteen)
{
    float t[16];
    MtrUnity4x4f(t);
    t[12] = 1.0f;
    t[13] = 2.0f;
    t[14] = 3.0f;
    expectNear(apply(t, Vector3D(1, 1, 1)), Vector3D(2, 3, 4), "translated point");
    // The same matrix and vector as above, but this multiplication leaves out elements 12 to 14,
    // so (1,1,1) stays as it is.
    Vector3D direction;
    MtrMultVector3D(t, Vector3D(1, 1, 1), &direction);
    expectNear(direction, Vector3D(1, 1, 1), "directions ignore translation");
}

struct RotationCase
{
    const char* name;
    float angle;
    Vector3D axis, point, expected;
};

TEST(MatrixUtilityTest, RotationsAboutKnownAxes)
{
    const float halfPi = 1.5707964f;
    const RotationCase cases[] = {
        {"z by pi/2 takes x to y", halfPi, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"x by pi/2 takes y to z", halfPi, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"y by pi/2 takes z to x", halfPi, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"unnormalised axis", halfPi, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}},
        {"point on the axis stays", 0.7f, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}},
        {"diagonal by 2pi/3 cycles the axes", 2.0943952f, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        {"zero axis is the identity", 1.0f, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
    };
    // The table covers axes that are not of unit length: {0,0,5} must turn exactly like {0,0,1},
    // and a zero axis must leave (1,2,3) in place.
    for (const RotationCase& c : cases) {
        float r[16];
        MtrCreateRotation4x4fc(c.angle, c.axis.x, c.axis.y, c.axis.z, r);
        expectNear(apply(r, c.point), c.expected, c.name);
    }
}

TEST(MatrixUtilityTest, MultiplicationAppliesTheSecondFactorFirst)
{
    float rotation[16], translation[16], product[16];
    MtrCreateRotation4x4fc(1.5707964f, 0, 0, 1, rotation);
    MtrCreateTranslation4x4f(1, 0, 0, translation);

    // rotation * translation: translate (0,0,0) to (1,0,0), then rotate to (0,1,0).
    MtrMult4x4f(rotation, translation, product);
    expectNear(apply(product, Vector3D(0, 0, 0)), Vector3D(0, 1, 0), "b acts first");

    // translation * rotation: the origin does not rotate, then moves to (1,0,0).
    MtrMult4x4f(translation, rotation, product);
    expectNear(apply(product, Vector3D(0, 0, 0)), Vector3D(1, 0, 0), "a acts last");

    // The output may be one of the inputs.
    MtrMult4x4f(rotation, translation, rotation);
    expectNear(apply(rotation, Vector3D(0, 0, 0)), Vector3D(0, 1, 0), "aliased output");
}

TEST(MatrixUtilityTest, InverseUndoesARigidMotion)
{
    float rotation[16], translation[16], motion[16], inverse[16], product[16];
    MtrCreateRotation4x4fc(0.4f, 1, 2, 3, rotation);
    MtrCreateTranslation4x4f(5, -1, 2, translation);
    MtrMult4x4f(translation, rotation, motion);
    // Stops the test on failure, since the product below reads inverse.
    ASSERT_TRUE(MtrInverse4x4f(motion, inverse));
    MtrMult4x4f(inverse, motion, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);

    // A matrix of zeros has no inverse, which the function reports by returning false.
    float singular[16] = {};
    EXPECT_FALSE(MtrInverse4x4f(singular, inverse));
}
