/*
 * Checks how a resampling pass splits surfels stretched too far along one axis. The tests place a
 * few surfels with chosen axes in the scene, build their deformation records, run the pass through
 * the test access, then compare the collection with the records, since a split has to change both
 * alike. Records must be built after the object is added and before the pass runs. Further tests
 * give the tool a blending field to check the values the halves receive, and switch resampling on
 * and off to check the saved originals.
 */
#include "MaintenanceFixture.h"

#include "BlendingField.h"
#include "NeighbourHood.h"

#include <QCheckBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Access = DeformerToolTestAccess;

// Compares coordinate by coordinate, so a failure shows which one is off, with the case's name
// beside it. A NaN coordinate fails too, because it is not within any tolerance.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class ResamplingTest : public MaintenanceFixture
{
protected:
    // One surfel with these axes at p, with its record; returns the collection.
    SurfelCollection* oneSurfel(const Vector3D& a1, const Vector3D& a2, const Vector3D& p = Vector3D(1, 2, 3))
    {
        // The record is built from the surfel just added, so set-up and current geometry start out
        // equal; a test that needs them to differ edits the record afterwards.
        SurfelCollection* collection = addObject({surfelAt(p, a1, a2)});
        buildRecords();
        return collection;
    }

    // The limit is a ratio of lengths, while the stretch is a ratio of squares: 2.0 here means
    // that a stretch above 4 splits.
    void resample() { Access::maintenanceResample(*tool, 2.0f); }
};

TEST_F(ResamplingTest, StretchBeyondTheSquaredLimitSplitsFollowingIeeeRules)
{
    // The comparison with the limit is strict: lengths 2 and 1 give 4 and stay whole, 2.1 and 1
    // give 4.41 and split. Degenerate axes rest on floating-point rules: 0/0 is NaN, and NaN > 4
    // is false, so nothing splits; 1/0 is infinity, which is above the limit and splits.
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        Vector3D a1, a2;
        bool splits;
    } cases[] = {
        {"lengths 2 and 1: stretch exactly 4", {2, 0, 0}, {0, 1, 0}, false},
        {"lengths 2.1 and 1: stretch 4.41", {2.1f, 0, 0}, {0, 1, 0}, true},
        {"longer second axis", {0, 1, 0}, {0, 0, 2.1f}, true},
        {"sheared: (3,0,0) and (1,1,0), stretch 9", {3, 0, 0}, {1, 1, 0}, true},
        {"equal orthogonal, large", {1000, 0, 0}, {0, 0, 1000}, false},
        {"equal orthogonal, tiny", {1e-3f, 0, 0}, {0, 1e-3f, 0}, false},
        {"both zero: NaN never splits", {0, 0, 0}, {0, 0, 0}, false},
        {"one zero axis: infinite, splits", {1, 0, 0}, {0, 0, 0}, true},
        {"parallel axes: infinite, splits", {1, 0, 0}, {2, 0, 0}, true},
        {"infinite axis: NaN never splits", {inf, 0, 0}, {0, 1, 0}, false},
    };
    for (const auto& c : cases) {
        SurfelCollection* collection = oneSurfel(c.a1, c.a2);
        resample();
        // The record count and the collection must agree: a split adds one surfel and one record,
        // a refusal adds neither.
        const unsigned int expected = c.splits ? 2 : 1;
        EXPECT_EQ(members().nOfDeformableSurfels, expected) << c.name;
        EXPECT_EQ(collection->getNofSurfels(), expected) << c.name;
        // Empties the scene so that the next case counts only its own surfel.
        Scene::getInstance()->removeAllObjects();
    }
}

TEST(PrincipalAxesTest, AngleOfTheShearedExampleAndZeroForOrthogonalAxes)
{
    Vector2D first, second;
    // The results are weights on the two given axes, not points in space: the first principal axis
    // is first[0] * a1 + first[1] * a2.
    computePrincipalAxes(Vector3D(3, 0, 0), Vector3D(1, 1, 0), first, second);
    // The squared lengths are 9 and 2 and the dot product is 3, so tan(2 phi) = 2 * 3 / (9 - 2) =
    // 6/7. With t = tan(phi) this becomes 3t² + 7t - 3 = 0, whose positive root is (-7 + sqrt(85))
    // / 6, about 0.370.
    const double phi = std::atan((-7.0 + std::sqrt(85.0)) / 6.0);
    EXPECT_NEAR(phi, 0.354, 1e-3);
    // Exact equality demands the angle worked out in double precision and rounded to float only at
    // the end.
    EXPECT_EQ(first[0], float(std::cos(phi)));
    EXPECT_EQ(first[1], float(std::sin(phi)));
    EXPECT_EQ(second[0], float(-std::sin(phi)));
    EXPECT_EQ(second[1], float(std::cos(phi)));

    // The second axis is the longer one here, yet the order stays: orthogonal axes are not swapped
    // to put the longer first.
    computePrincipalAxes(Vector3D(1, 0, 0), Vector3D(0, 3, 0), first, second);
    EXPECT_EQ(first, Vector2D(1, 0));
    EXPECT_EQ(second, Vector2D(0, 1));
}

// Both halves get the same axes; the centres lie on either side of the old centre. The records
// carry the same split of the set-up geometry, which equalled the current one here.
TEST_F(ResamplingTest, HalvesTakeHalfTheLongerPrincipalAxisAndSitAQuarterOfItAway)
{
    const Vector3D p(1, 2, 3);
    const struct
    {
        const char* name;
        Vector3D a1, a2;
        // In the sheared case the weights cos 0.354 = 0.938 and sin 0.354 = 0.347 give a longer
        // principal axis of (3.161, 0.347, 0). Half of it is axisOne and a quarter is the offset;
        // the shorter axis keeps its full length.
        Vector3D axisOne, axisTwo, offset;
    } cases[] = {
        {"2.1 and 1", {2.1f, 0, 0}, {0, 1, 0}, {1.05f, 0, 0}, {0, 1, 0}, {0.525f, 0, 0}},
        {"sheared", {3, 0, 0}, {1, 1, 0}, {1.58030f, 0.17347f, 0}, {-0.10295f, 0.93789f, 0}, {0.79015f, 0.08674f, 0}},
        {"orthogonal, second longer", {1, 0, 0}, {0, 3, 0}, {1, 0, 0}, {0, 1.5f, 0}, {0, 0.75f, 0}},
    };
    for (const auto& c : cases) {
        SurfelCollection* collection = oneSurfel(c.a1, c.a2, p);
        // Kept to show that the split reuses the existing surfel for one half, in its old record,
        // and appends only the other.
        SurfelInterface* old = collection->getFirstSurfel();
        resample();
        ASSERT_EQ(members().nOfDeformableSurfels, 2u) << c.name;
        SurfelInterface* added = record(1).surfel;
        ASSERT_EQ(record(0).surfel, old) << c.name;
        ASSERT_EQ(collection->getNofSurfels(), 2u);

        // The side matters as well as the distance: the appended half goes along the positive
        // axis, the reused one along the negative.
        expectNear(added->getPosition(), p + c.offset, 1e-3f, c.name);
        expectNear(old->getPosition(), p - c.offset, 1e-3f, c.name);
        for (SurfelInterface* half : {added, old}) {
            expectNear(half->getTangentAxisOne(), c.axisOne, 1e-3f, c.name);
            expectNear(half->getTangentAxisTwo(), c.axisTwo, 1e-3f, c.name);
            EXPECT_EQ(half->getNormal(), Vector3D(0, 0, 1)) << c.name;
            // The sheared input axes were not orthogonal, but the halves' axes are, because they
            // come from the principal axes.
            EXPECT_NEAR(Vector3D::dotProduct(half->getTangentAxisOne(), half->getTangentAxisTwo()), 0.0f, 1e-5f);
        }
        expectNear(record(1).position, p + c.offset, 1e-3f, c.name);
        expectNear(record(0).position, p - c.offset, 1e-3f, c.name);
        for (unsigned int r : {0u, 1u}) {
            expectNear(record(r).axisOne, c.axisOne, 1e-3f, c.name);
            expectNear(record(r).axisTwo, c.axisTwo, 1e-3f, c.name);
        }
        Scene::getInstance()->removeAllObjects();
    }
}

TEST_F(ResamplingTest, TheFirstSplitDoublesTheRecordsAndAppendedRecordsWaitForTheNextPass)
{
    std::vector<SurfelInterface> surfels;
    for (int i = 0; i < 4; ++i)
        surfels.push_back(surfelAt(Vector3D(10.0f * i, 0, 0), Vector3D(8, 0, 0), Vector3D(0, 1, 0)));
    SurfelCollection* collection = addObject(surfels);
    buildRecords();
    ASSERT_EQ(members().deformableSurfels->size(), 4u);

    // Each half (4 and 1) is stretched again but not visited in the pass that made it.
    resample();
    EXPECT_EQ(members().nOfDeformableSurfels, 8u);
    EXPECT_EQ(members().deformableSurfels->size(), 8u);
    resample();
    EXPECT_EQ(members().nOfDeformableSurfels, 16u);
    EXPECT_EQ(members().deformableSurfels->size(), 16u);
    // The third pass finds nothing above the limit, so neither count may move.
    resample();
    EXPECT_EQ(members().nOfDeformableSurfels, 16u);
    EXPECT_EQ(collection->getNofSurfels(), 16u);

    // The first surfel's quarters: centres a quarter of each half's axis beside the halves' centres.
    std::vector<float> centres;
    for (unsigned int i = 0; i < 16; ++i) {
        const SurfelInterface* s = record(i).surfel;
        EXPECT_FLOAT_EQ(s->getTangentAxisOne().x, 2.0f);
        // The neighbour at x = 10 has its leftmost quarter at 7, so a bound of 5 picks out the
        // first surfel's quarters alone.
        if (s->getPosition().x < 5.0f)
            centres.push_back(s->getPosition().x);
    }
    std::sort(centres.begin(), centres.end());
    // The halves of the first surfel sit at -2 and 2, a quarter of 8 away; their quarters lie a
    // quarter of 4, that is 1, to each side.
    EXPECT_EQ(centres, (std::vector<float>{-3.0f, -1.0f, 1.0f, 3.0f}));
}

TEST_F(ResamplingTest, SplitColourPaintsBothHalvesOpaqueAndLeavesOthersAlone)
{
    // The half-transparent alpha 0x80 shows whether painting makes the halves opaque; the second
    // surfel has equal axes and must stay untouched.
    SurfelCollection* collection = addObject({surfelAt(Vector3D(0, 0, 0), Vector3D(3, 0, 0), Vector3D(0, 1, 0), 0x80123456u),
                                              surfelAt(Vector3D(9, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xff654321u)});
    buildRecords();
    form->ColorSplitSurfelsCheckBox->setChecked(true);
    form->RSpinBox->setValue(255);
    form->GSpinBox->setValue(0);
    form->BSpinBox->setValue(0);
    resample();
    ASSERT_EQ(collection->getNofSurfels(), 3u);
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), 0xffff0000u);
    // The new half's record is appended after both existing ones, so it has index 2 and the
    // unsplit surfel keeps index 1.
    EXPECT_EQ(record(2).surfel->getDiffuseColor(), 0xffff0000u);
    EXPECT_EQ(record(1).surfel->getDiffuseColor(), 0xff654321u);

    // Without the split colour the new half copies the old one's colour.
    Scene::getInstance()->removeAllObjects();
    form->ColorSplitSurfelsCheckBox->setChecked(false);
    addObject({surfelAt(Vector3D(0, 0, 0), Vector3D(3, 0, 0), Vector3D(0, 1, 0), 0x80123456u)});
    buildRecords();
    resample();
    EXPECT_EQ(record(0).surfel->getDiffuseColor(), 0x80123456u);
    EXPECT_EQ(record(1).surfel->getDiffuseColor(), 0x80123456u);
}

// A field whose value grows along x, from a zero region on the left and a one region on the right.
class FieldResamplingTest : public ResamplingTest
{
protected:
    // The points are two opposite corners of a box around the origin; the places sampled later,
    // from x = -0.5 to 1.5, lie between them.
    void buildField(const std::vector<Vector3D>& points)
    {
        zero = {Vector3D(-10, 0, 0)};
        one = {Vector3D(10, 0, 0)};
        zeroHood = std::make_unique<NeighbourHood>(zero.data(), 1u, 10);
        oneHood = std::make_unique<NeighbourHood>(one.data(), 1u, 10);
        // Each region consists of a single point, so one neighbour is all a query can find.
        zeroHood->setNofNeighbours(1);
        oneHood->setNofNeighbours(1);
        field = std::make_unique<BlendingField>(points.data(), unsigned(points.size()), 10u, zeroHood.get(),
                                                oneHood.get());
        ownField = field.get();
        members().blendingField.reset(ownField);
    }

    std::vector<Vector3D> zero, one;
    std::unique_ptr<NeighbourHood> zeroHood, oneHood;
    std::unique_ptr<BlendingField> field;
};

TEST_F(FieldResamplingTest, HalvesSampleTheFieldAtTheirSetUpPointsAndTakeTheCurrentFunction)
{
    buildField({Vector3D(-8, -3, -3), Vector3D(8, 3, 3)});
    const struct
    {
        BlendingFunction function;
    } cases[] = {{LINEAR}, {QUADRATIC}, {NO_BLENDING_FUNCTION}};
    for (const auto& c : cases) {
        // The set-up geometry differs from the current one: the record keeps the unstretched surfel.
        Scene::getInstance()->removeAllObjects();
        oneSurfel(Vector3D(3, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 0));
        // Tells the two geometries apart. The current lengths 3 and 1 give stretch 9 and cause the
        // split, while the recorded 2 and 1 give only 4 and would not. The recorded halves must
        // then sit 0.5 from the centre, not the 0.75 that the current axis would give.
        record(0).axisOne = Vector3D(2, 0, 0);
        // A marker value: if it survives the pass, the blend values were not written.
        for (float& b : record(0).blendValues)
            b = -1.0f;
        members().blendingFunction = c.function;
        resample();
        ASSERT_EQ(members().nOfDeformableSurfels, 2u);

        // Set-up halves: centres at +-0.5 along x, axes (1, 0, 0) and (0, 1, 0).
        const DeformableSurfel& added = record(1);
        // Both references are taken after the pass, since appending a record can move the records'
        // storage.
        const DeformableSurfel& old = record(0);
        expectNear(added.position, Vector3D(0.5f, 0, 0), 1e-6f, "new half");
        expectNear(old.position, Vector3D(-0.5f, 0, 0), 1e-6f, "old half");
        for (const DeformableSurfel* r : {&added, &old}) {
            expectNear(r->axisOne, Vector3D(1, 0, 0), 1e-6f, "axis one");
            expectNear(r->axisTwo, Vector3D(0, 1, 0), 1e-6f, "axis two");
            // A record holds three samples: one at the centre and one at the tip of each axis, in
            // this order.
            const Vector3D points[3] = {r->position, r->position + r->axisOne, r->position + r->axisTwo};
            for (int j = 0; j < 3; ++j) {
                EXPECT_FLOAT_EQ(r->fieldValues[j], field->getValue(points[j])) << j;
                if (c.function != NO_BLENDING_FUNCTION) {
                    EXPECT_EQ(r->blendValues[j], blendingFunctionValue(c.function, r->fieldValues[j])) << j;
                } else if (r == &old) {
                    // With no blending function chosen, field values are still renewed but the old
                    // half keeps its blend values. The new half's are left unchecked in this case.
                    EXPECT_EQ(r->blendValues[j], -1.0f) << j;
                }
            }
        }
        EXPECT_LT(old.fieldValues[0], added.fieldValues[0]);
    }
}

TEST_F(ResamplingTest, SwitchingOnSavesOneOriginalPerLiveRecordAndSwitchingOffDiscardsThem)
{
    addObject({surfelAt(Vector3D(0, 0, 0), Vector3D(3, 0, 0), Vector3D(0, 1, 0), 0xff0000ffu),
               surfelAt(Vector3D(9, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xff00ff00u)});
    buildRecords();
    Access::maintenanceToggleResampling(*tool, true);
    EXPECT_TRUE(members().dynamicResamplingEnabled);
    ASSERT_EQ(members().nOfOriginals, 2u);
    EXPECT_EQ(members().originalPositions[1], Vector3D(9, 0, 0));
    EXPECT_EQ(members().originalColors[0], 0xff0000ffu);

    // Splits add no originals; switching on again saves the halves too, from their current state.
    resample();
    EXPECT_EQ(members().nOfOriginals, 2u);
    Access::maintenanceToggleResampling(*tool, true);
    ASSERT_EQ(members().nOfOriginals, 3u);
    // The first surfel's half has moved from x = 0 to -0.75, so a match proves the position was
    // saved afresh and not kept from the first switch-on.
    EXPECT_EQ(members().originalPositions[0], record(0).surfel->getPosition());
    EXPECT_EQ(members().originalPositions[2], record(2).surfel->getPosition());

    Access::maintenanceToggleResampling(*tool, false);
    EXPECT_FALSE(members().dynamicResamplingEnabled);
    EXPECT_EQ(members().nOfOriginals, 0u);
    EXPECT_EQ(members().originalPositions, nullptr);
    EXPECT_EQ(members().originalColors, nullptr);

    // Records whose object has gone are never read.
    Scene::getInstance()->removeAllObjects();
    Access::maintenanceToggleResampling(*tool, true);
    EXPECT_EQ(members().nOfOriginals, 0u);
    // Nothing is asserted here: the pass only has to return although its records point to surfels
    // that no longer exist.
    Access::maintenanceResample(*tool, 2.0f);
}

TEST_F(ResamplingTest, SwitchingOnWithoutRecordsSavesNothing)
{
    addObject({surfelAt(Vector3D(0, 0, 0))});
    buildRecords();
    // The record list still has its entry; only the live count drops to zero, and it is this count
    // that decides how many originals are saved.
    members().nOfDeformableSurfels = 0;
    Access::maintenanceToggleResampling(*tool, true);
    EXPECT_TRUE(members().dynamicResamplingEnabled);
    EXPECT_EQ(members().nOfOriginals, 0u);
}

} // namespace
