/*
 * Checks how one step of the deformer, a translation and a rotation scaled by a weight from 0 to
 * 1, moves single points, surfels with their tangent axes, and the saved original positions. The
 * first tests call transformPoint directly. The later ones add an object, let the engine build its
 * records of deformable surfels, overwrite the blend weights and apply steps through the test
 * access. The engine must be initialized before the weights are set, and its records take effect
 * only while their object is the active one.
 */
#include "EngineFixture.h"
#include "MatrixUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Access = DeformerToolTestAccess;

// A rotation about the line through centre along the unit axis, with the frame built as the mouse
// interaction builds it.
HandleTransformation stepOf(bool translate, const Vector3D& translation, bool rotate, const Vector3D& centre,
                            const Vector3D& axis, float angle)
{
    // Starts from zeroed members, so that nothing in the step is left indeterminate.
    HandleTransformation step{};
    step.translationEnabled = translate;
    step.translation = translation;
    step.rotationEnabled = rotate;
    step.rotationCentre = centre;
    step.rotationAxis = axis;
    // Perpendicular to each axis used here.
    step.rotationPlaneU = std::fabs(axis.z) > 0.9f ? Vector3D(1, 0, 0) : Vector3D(-axis.y, axis.x, 0);
    // (-y, x, 0) has a zero dot product with (x, y, z) but vanishes on the z axis, where (1, 0, 0)
    // replaces it. It is rarely of unit length: the axis (1, 2, 2) / 3 gives (-2, 1, 0) / 3.
    step.rotationPlaneU.normalize();
    // The order of the factors sets the sense of rotation: for the z axis U is x and V is y, so a
    // positive angle turns x towards y.
    step.rotationPlaneV = Vector3D::crossProduct(axis, step.rotationPlaneU);
    step.rotationPlaneV.normalize();
    step.angle = angle;
    return step;
}

void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(TransformPointTest, HalfWeightTurnsByHalfTheAngleThenMovesHalfTheWay)
{
    const HandleTransformation step = stepOf(true, Vector3D(0, 0, 2), true, Vector3D(1, 0, 0), Vector3D(0, 0, 1), 0.2f);
    const Vector3D moved = transformPoint(Vector3D(3, 0, 5), 0.5f, step);
    // The point lies 2 away from the axis through x = 1. Half of 0.2 turns it by 0.1 along the
    // arc, keeping that distance, and half of the translation lifts z from 5 to 6.
    expectNear(moved, Vector3D(1 + 2 * std::cos(0.1f), 2 * std::sin(0.1f), 6));
}

TEST(TransformPointTest, FullWeightIsARigidMotionAndTheAxisStays)
{
    Vector3D axis(1, 2, 2);
    axis.normalize();
    const Vector3D centre(4, -1, 3), translation(0.5f, -2, 1);
    const HandleTransformation step = stepOf(true, translation, true, centre, axis, 1.3f);
    const std::vector<Vector3D> points = {Vector3D(0, 0, 0), Vector3D(1, 5, -2), Vector3D(-3, 2, 7), centre + axis * 4.0f};
    // An independent reference: the matrix turns about the origin, so the centre is subtracted
    // before and added after, and the translation comes last.
    float reference[16];
    MtrCreateRotation4x4fc(1.3f, axis.x, axis.y, axis.z, reference);
    for (const Vector3D& p : points) {
        Vector3D turned;
        MtrMultVector3DHom(reference, p - centre, &turned);
        expectNear(transformPoint(p, 1.0f, step), turned + centre + translation, 1e-4f);
    }
    // A rigid motion keeps the distance between any two points, whatever the rotation's sense or
    // centre.
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NEAR((transformPoint(points[i], 1.0f, step) - transformPoint(points[j], 1.0f, step)).getLength(),
                        (points[i] - points[j]).getLength(), 1e-4f);

    // The translation is still filled in but disabled, so a point on the axis has to stay put at
    // any weight.
    const HandleTransformation turnOnly = stepOf(false, translation, true, centre, axis, 1.3f);
    for (float b : {0.0f, 0.3f, 1.0f})
        expectNear(transformPoint(centre + axis * -2.5f, b, turnOnly), centre + axis * -2.5f, 1e-5f);
    // Compared exactly: with both parts disabled not even rounding may alter the point.
    const HandleTransformation nothing = stepOf(false, translation, false, centre, axis, 1.3f);
    EXPECT_EQ(transformPoint(Vector3D(7, 8, 9), 1.0f, nothing), Vector3D(7, 8, 9));
}

// Records for a fixed surfel and three deformable ones (A, B the handle, C), with the weights
// the test sets.
class DeformationStepTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The fixed surfel gets no record, so record i belongs to surfels[i + 1]; record 1 is the
        // handle at x = 1.
        object = addObject({surfelAt(Vector3D(-5, 0, 0), 1), surfelAt(Vector3D(0, 0, 0)), surfelAt(Vector3D(1, 0, 0), 2),
                            surfelAt(Vector3D(2, 0, 0))});
        ASSERT_TRUE(Access::engineInitialize(*tool));
        ASSERT_EQ(members().nOfDeformableSurfels, 3u);
        // The form's default function is in force, so the blending pass keeps these.
        members().blendingFunction = SMOOTH;
        // The three weights apply to the position, the tip of the first tangent axis and the tip
        // of the second, in that order.
        setWeights(0, {0, 0, 0});
        setWeights(1, {1, 1, 1});
        setWeights(2, {0, 0.5f, 0});
        surfels = surfelsOf(object);
    }

    void setWeights(unsigned int i, std::initializer_list<float> weights)
    {
        // The record index is range-checked, but std::copy is not: the list must not be longer
        // than blendValues.
        std::copy(weights.begin(), weights.end(), deformableSurfelAt(*members().deformableSurfels, i).blendValues);
    }

    Object* object = nullptr;
    std::vector<SurfelInterface*> surfels;
};

TEST_F(DeformationStepTest, EachSurfelGetsTheStepScaledByItsWeights)
{
    // Gives the surfel a normal that does not match its axes, so that a recomputed normal can be
    // told from an untouched one.
    Scene::getInstance()->setSurfelNormalTangentAxesSystem(surfels[1], Vector3D(1, 0, 0), Vector3D(0.5f, 0, 0),
                                                          Vector3D(0, 0.5f, 0), false);
    const HandleTransformation step = stepOf(true, Vector3D(0, 0, 2), true, Vector3D(0, 0, 0), Vector3D(0, 0, 1), 0.3f);
    SignalCount emitted;
    Access::engineApply(*tool, step);

    // Weight 0: stays, and its normal follows from its axes.
    EXPECT_EQ(surfels[1]->getPosition(), Vector3D(0, 0, 0));
    EXPECT_EQ(surfels[1]->getTangentAxisOne(), Vector3D(0.5f, 0, 0));
    EXPECT_EQ(surfels[1]->getNormal(), Vector3D(0, 0, 1));
    // The handle: a rigid motion.
    expectNear(surfels[2]->getPosition(), Vector3D(std::cos(0.3f), std::sin(0.3f), 2));
    expectNear(surfels[2]->getTangentAxisOne(), Vector3D(0.5f * std::cos(0.3f), 0.5f * std::sin(0.3f), 0));
    expectNear(surfels[2]->getTangentAxisTwo(), Vector3D(-0.5f * std::sin(0.3f), 0.5f * std::cos(0.3f), 0));
    expectNear(surfels[2]->getNormal(), Vector3D(0, 0, 1));
    // An axis tip weighted apart from its position: that axis changes length.
    EXPECT_EQ(surfels[3]->getPosition(), Vector3D(2, 0, 0));
    // The tip at x = 2.5 turns by 0.15 and rises by 1 while the position stays at x = 2, which
    // stretches the axis from 0.5 to about 1.17.
    EXPECT_GT(std::fabs(surfels[3]->getTangentAxisOne().getLength() - 0.5f), 0.1f);
    EXPECT_EQ(surfels[3]->getTangentAxisTwo(), Vector3D(0, 0.5f, 0));

    // One geometry signal and one frame for the whole step, however many surfels it moves.
    EXPECT_EQ(emitted.modified.count(), 1);
    EXPECT_EQ(emitted.modified.at(0).at(0).toBool(), true);
    EXPECT_EQ(emitted.frames.count(), 1);
}

TEST_F(DeformationStepTest, StepsComposeAndCarryTheSavedOriginalsByTheirRecordsWeight)
{
    // Original i is paired with record i, so the third record has none. The first has weight 0 and
    // stays, while the second has weight 1 and rises by 1 with each step.
    members().originalPositions.reset(new Vector3D[2]{Vector3D(0, 0, 0), Vector3D(1, 0, 0)});
    members().nOfOriginals = 2;
    const HandleTransformation step = stepOf(true, Vector3D(0, 0, 1), false, Vector3D(), Vector3D(0, 0, 1), 0.0f);
    Access::engineApply(*tool, step);
    Access::engineApply(*tool, step);
    EXPECT_EQ(members().originalPositions[0], Vector3D(0, 0, 0));
    EXPECT_EQ(members().originalPositions[1], Vector3D(1, 0, 2));
    EXPECT_EQ(surfels[2]->getPosition(), Vector3D(1, 0, 2));

    // Nothing enabled: nothing moves, the signals still come.
    SignalCount emitted;
    Access::engineApply(*tool, stepOf(false, Vector3D(0, 0, 1), false, Vector3D(), Vector3D(0, 0, 1), 1.0f));
    EXPECT_EQ(surfels[2]->getPosition(), Vector3D(1, 0, 2));
    EXPECT_EQ(emitted.frames.count(), 1);
}

TEST_F(DeformationStepTest, RecordsOfAnObjectThatIsNoLongerActiveAreNeverApplied)
{
    const HandleTransformation step = stepOf(true, Vector3D(0, 0, 1), false, Vector3D(), Vector3D(0, 0, 1), 0.0f);
    // The new object becomes active, and its surfel has the handle's flag and position, so a step
    // that reached the wrong object would show.
    Object* other = addObject({surfelAt(Vector3D(1, 0, 0), 2)}, "other");
    // Created after the object is added, so that only signals from the step are counted.
    SignalCount emitted;
    Access::engineApply(*tool, step);
    EXPECT_EQ(surfels[2]->getPosition(), Vector3D(1, 0, 0));
    EXPECT_EQ(surfelsOf(other)[0]->getPosition(), Vector3D(1, 0, 0));
    EXPECT_EQ(emitted.modified.count(), 0);

    // The object gone altogether: its surfels are freed (the sanitizer run reports any use).
    Scene::getInstance()->removeObject(object);
    Scene::getInstance()->removeObject(other);
    Access::engineApply(*tool, step);
    EXPECT_EQ(emitted.modified.count(), 0);
}

// A row of deformable surfels longer than a batch of lanes, all fully weighted: every one takes
// the step, and of the saved originals (none, then fewer than the records) exactly those paired
// with records do. Under clang's UndefinedBehaviorSanitizer a pointer formed from null or past the
// originals fails it too.
class LongRowStepTest : public EngineFixture
{
};

TEST_F(LongRowStepTest, EveryBatchMovesAndOnlyThePairedOriginals)
{
    std::vector<SurfelInterface> row{surfelAt(Vector3D(-5, 0, 0), 1)};
    // 21 is no multiple of 4 or 8, so the last batch is only partly filled at either lane width.
    for (int i = 0; i < 21; ++i)
        row.push_back(surfelAt(Vector3D(float(i), 0, 0), i == 20 ? 2 : 0));
    Object* object = addObject(row);
    ASSERT_TRUE(Access::engineInitialize(*tool));
    const unsigned int n = members().nOfDeformableSurfels;
    ASSERT_EQ(n, 21u);
    members().blendingFunction = SMOOTH;
    for (unsigned int i = 0; i < n; ++i)
        std::fill_n(deformableSurfelAt(*members().deformableSurfels, i).blendValues, 3, 1.0f);
    const HandleTransformation step = stepOf(true, Vector3D(0, 0, 1), false, Vector3D(), Vector3D(0, 0, 1), 0.0f);
    const std::vector<SurfelInterface*> surfels = surfelsOf(object);

    Access::engineApply(*tool, step);
    for (std::size_t i = 1; i < surfels.size(); ++i)
        EXPECT_EQ(surfels[i]->getPosition().z, 1.0f) << "surfel " << i;

    members().originalPositions.reset(new Vector3D[3]{Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(2, 0, 0)});
    members().nOfOriginals = 3;
    Access::engineApply(*tool, step);
    for (std::size_t i = 1; i < surfels.size(); ++i)
        EXPECT_EQ(surfels[i]->getPosition().z, 2.0f) << "surfel " << i;
    // The originals were put in after the first step, so they have risen once while the surfels
    // have risen twice.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(members().originalPositions[i], Vector3D(float(i), 0, 1));
    EXPECT_EQ(surfels[0]->getPosition(), Vector3D(-5, 0, 0));
}

TEST(DeformableSurfelTest, RangeCheckedAccessRaisesOutOfRange)
{
    std::vector<DeformableSurfel> records(2);
    // Comparing addresses shows that the function returns the element itself and not a copy.
    EXPECT_EQ(&deformableSurfelAt(records, 1), &records[1]);
    // Index 2 is the first one past the end. The exception is caught by hand so that its text can
    // be compared as well.
    try {
        deformableSurfelAt(records, 2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
}

} // namespace
