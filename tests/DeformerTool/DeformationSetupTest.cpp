/*
 * Checks the set-up that turns the active object's surfels into deformable records. Flag 1 marks
 * the fixed zero region, flag 2 the handle or one region, and flag 4 a third selection with a pass
 * of its own. The set-up sorts the surfels by these flags, stops with a message if a needed set is
 * empty, and otherwise builds the blending field and then one record per deformable surfel,
 * reporting progress on the way. The tests call it on the engine directly, without selecting the
 * tool, and then read the engine's members and the status bar.
 */
#include "BlendingField.h"
#include "CoreTools.h"
#include "EngineFixture.h"
#include "SelectionTool.h"
#include "StatusBar.h"

#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Access = DeformerToolTestAccess;

class DeformationSetupTest : public EngineFixture
{
protected:
    // False means that a region was empty. True does not promise records, because it is also the
    // result when there is no active object.
    bool initialize() { return Access::engineInitialize(*tool); }

    // n deformable surfels on a line (the last one the handle) beside a fixed surfel.
    Object* addLine(unsigned int n)
    {
        std::vector<SurfelInterface> surfels{surfelAt(Vector3D(-1, 0, 0), 1)};
        // Flag 2 does not take a surfel out of the deformable set, so the handle at the end counts
        // too and the line yields n records.
        for (unsigned int i = 0; i < n; ++i)
            surfels.push_back(surfelAt(Vector3D(float(i), 0.0f, 0.0f), i + 1 == n ? 2u : 0u));
        return addObject(surfels);
    }
};

TEST_F(DeformationSetupTest, EmptySetsGiveTheirMessageInCheckOrder)
{
    const char* noDeform = "No deform region! Could not initialize the deformation tool!";
    const char* noZero = "No zero region! Could not initialize the deformation tool!";
    const char* noOne = "No one region! Could not initialize the deformation tool!";
    // Flag 1 outweighs flag 2, so a surfel with flags 3 is fixed and not deformable. Flag 4 makes
    // no handle, so {1, 0, 4} has two deformable surfels and no one region. With several sets
    // empty the deform region is reported first, then the zero region, then the one region.
    const struct
    {
        std::vector<std::uint32_t> flags;
        const char* message;
        unsigned int nOfDeformable;
    } cases[] = {
        {{}, noDeform, 0},                // all three sets empty
        {{1, 3, 1}, noDeform, 0},         // everything fixed, handle included
        {{0, 0, 0}, noZero, 3},           // neither region
        {{2, 0, 2}, noZero, 3},           // a handle but nothing fixed
        {{1, 0, 4}, noOne, 2},            // nothing to drag
    };
    for (const auto& c : cases) {
        std::vector<SurfelInterface> surfels;
        for (std::size_t i = 0; i < c.flags.size(); ++i)
            surfels.push_back(surfelAt(Vector3D(float(i), 0, 0), c.flags[i]));
        addObject(surfels);
        EXPECT_FALSE(initialize()) << c.message;
        EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), c.message);
        // The count is set before the checks, so it can be above 0 while there are no records.
        EXPECT_EQ(members().nOfDeformableSurfels, c.nOfDeformable) << c.message;
        EXPECT_EQ(members().surfelCollection, Scene::getInstance()->getActiveObject()->getSurfelCollection());
        EXPECT_EQ(members().deformableSurfels, nullptr) << c.message;
        // An empty history shows that the checks come before the first progress report.
        EXPECT_EQ(StatusBar::getInstance()->getProgressHistory(), std::vector<int>()) << c.message;
    }
}

TEST_F(DeformationSetupTest, AFailedSetUpDropsTheRecordsOfTheLastOne)
{
    addStrip();
    ASSERT_TRUE(initialize());
    ASSERT_NE(members().deformableSurfels, nullptr);
    // Set by hand, so that the check at the end sees the failed set-up clear it.
    members().axesVisible = true;
    // Takes flag 2 off the surfels, which empties the one region while the object stays active.
    CoreTools::getInstance()->getSelectionTool()->setAll(2, false);
    EXPECT_FALSE(initialize());
    EXPECT_EQ(members().deformableSurfels, nullptr);
    EXPECT_EQ(members().blendingField, nullptr);
    EXPECT_FALSE(members().axesVisible);
}

TEST_F(DeformationSetupTest, WithoutAnActiveObjectNothingChanges)
{
    // A marker text: without an active object the set-up returns before it shows a message or
    // resets the axes.
    StatusBar::getInstance()->showMessage("before", -1);
    members().axesVisible = true;
    EXPECT_TRUE(initialize());
    EXPECT_EQ(StatusBar::getInstance()->getMessage(), QString("before"));
    EXPECT_TRUE(members().axesVisible);
    EXPECT_EQ(members().deformableSurfels, nullptr);
}

TEST_F(DeformationSetupTest, RecordsFollowTheDeformableListWithFieldValuesAtPositionAndTips)
{
    Object* object = addStrip();
    // A surfel of both regions is not deformable.
    Scene::getInstance()->setSurfelFlagOn(surfelsOf(object)[0], 2, true, false);
    members().axesVisible = members().cursorVisible = true;
    // The set-up has to reset this. If it stayed at LINEAR, a refresh with the linear button
    // checked would find nothing changed and leave the new records' weights at 0.
    members().blendingFunction = LINEAR;
    // Connected after the object is added, so that only messages of the set-up are counted.
    QSignalSpy messages(StatusBar::getInstance(), &StatusBar::messageChanged);
    ASSERT_TRUE(initialize());

    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString("Initializing deformation..."));
    EXPECT_EQ(messages.at(1).at(0).toString(), QString());
    EXPECT_FALSE(members().axesVisible);
    EXPECT_FALSE(members().cursorVisible);
    EXPECT_EQ(members().blendingFunction, NO_BLENDING_FUNCTION);

    // Collects the expected surfels independently of the engine, in the order of the collection,
    // which the records have to keep.
    std::vector<SurfelInterface*> deformable;
    for (SurfelInterface* s : surfelsOf(object))
        if (!s->isFlagOn(1))
            deformable.push_back(s);
    ASSERT_EQ(members().nOfDeformableSurfels, deformable.size());
    const std::vector<DeformableSurfel>& records = *members().deformableSurfels;
    ASSERT_EQ(records.size(), deformable.size());
    const BlendingField& field = *members().blendingField;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DeformableSurfel& r = records[i];
        ASSERT_EQ(r.surfel, deformable[i]);
        EXPECT_EQ(r.surfel, deformable[i]);
        EXPECT_EQ(r.position, deformable[i]->getPosition());
        EXPECT_EQ(r.axisOne, deformable[i]->getTangentAxisOne());
        EXPECT_EQ(r.axisTwo, deformable[i]->getTangentAxisTwo());
        // The field is looked up at the centre and at the tips of both tangent axes, so each of
        // the three points gets a weight of its own.
        EXPECT_EQ(r.fieldValues[0], field.getValue(r.position));
        EXPECT_EQ(r.fieldValues[1], field.getValue(r.position + r.axisOne));
        EXPECT_EQ(r.fieldValues[2], field.getValue(r.position + r.axisTwo));
        for (float b : r.blendValues)
            EXPECT_EQ(b, 0.0f);
    }
    // Zero next to the fixed part, rising towards the handle.
    EXPECT_EQ(records.front().fieldValues[0], 0.0f);
    EXPECT_GT(records.back().fieldValues[0], 0.3f);
    EXPECT_LT(records[records.size() / 2].fieldValues[0], records.back().fieldValues[0]);
    // More than 35 deformable surfels: resolution 35, about 35^3 nodes.
    EXPECT_GT(field.getNofSamples(), 20000u);
}

TEST_F(DeformationSetupTest, NeighbourCountIsClampedToTheSmallerRegion)
{
    // The expected count is the smallest of the spin box value and the two region sizes, since a
    // search cannot return more neighbours than a region has points. For example, 20 with regions
    // of 30 and 12 gives 12.
    const struct
    {
        int spinBox;
        unsigned int zero, one, expected;
    } cases[] = {{50, 3, 7, 3}, {50, 7, 3, 3}, {5, 10, 40, 5}, {1, 10, 10, 1}, {20, 30, 12, 12}};
    for (const auto& c : cases) {
        std::vector<SurfelInterface> surfels;
        for (unsigned int i = 0; i < c.zero; ++i)
            surfels.push_back(surfelAt(Vector3D(float(i), 0, 0), 1));
        for (unsigned int i = 0; i < c.one; ++i)
            surfels.push_back(surfelAt(Vector3D(float(i), 5, 0), 2));
        surfels.push_back(surfelAt(Vector3D(0, 2, 0)));
        addObject(surfels);
        form->numScaleNeighborsSpinBox->setValue(c.spinBox);
        ASSERT_TRUE(initialize());
        EXPECT_EQ(members().nOfBlendingNeighbours, c.expected) << c.spinBox << " " << c.zero << " " << c.one;
    }
}

TEST_F(DeformationSetupTest, ProgressIsReportedAboutOncePerHundredthOfTheRecords)
{
    // The step is n / 100 in whole numbers but at least 1: 250 gives 2, while 40 would give 0 and
    // is raised to 1.
    const struct
    {
        unsigned int n;
        unsigned int step;
    } cases[] = {{150, 1}, {250, 2}, {1000, 10}, {40, 1}};
    for (const auto& c : cases) {
        addLine(c.n);
        ASSERT_TRUE(initialize());
        const std::vector<int>& history = StatusBar::getInstance()->getProgressHistory();
        // Rounds up, because record 0 is reported as well: 250 records at step 2 give 125 reports.
        const std::size_t reports = (c.n + c.step - 1) / c.step;
        // The 5 are the four fixed reports before the records and the final 100. The exact count
        // also shows that the history starts afresh with each set-up.
        ASSERT_EQ(history.size(), 5 + reports) << c.n;
        EXPECT_EQ(std::vector<int>(history.begin(), history.begin() + 4), (std::vector<int>{10, 15, 20, 25}));
        for (std::size_t r = 0; r < reports; ++r) {
            const unsigned int i = unsigned(r) * c.step;
            // The records cover the range from 25 up to 75. For 1000 records, i = 10 gives 25.5,
            // cut to 25, and the last reported one, i = 990, gives 74.5, cut to 74.
            ASSERT_EQ(history[4 + r], 25 + int(50.0 * i / c.n)) << c.n << " record " << i;
        }
        EXPECT_EQ(history.back(), 100);
    }
    // The documented start of the sequence for a thousand records.
    addLine(1000);
    ASSERT_TRUE(initialize());
    const std::vector<int>& history = StatusBar::getInstance()->getProgressHistory();
    EXPECT_EQ(std::vector<int>(history.begin() + 4, history.begin() + 8), (std::vector<int>{25, 25, 26, 26}));
    EXPECT_EQ(history[history.size() - 2], 74);
}

TEST_F(DeformationSetupTest, DegenerateDeformablePartsGiveAWorkingToolWithFiniteValues)
{
    // In the first case the handle is the only deformable surfel, so the points have no extent. In
    // the last case it is at distance 0 from both regions, where a plain quotient of distances
    // would be 0 / 0.
    const struct
    {
        const char* name;
        std::vector<SurfelInterface> surfels;
    } cases[] = {
        {"one deformable surfel", {surfelAt(Vector3D(0, 0, 0), 1), surfelAt(Vector3D(1, 0, 0), 2)}},
        {"coincident deformable surfels",
         {surfelAt(Vector3D(0, 0, 0), 1), surfelAt(Vector3D(2, 2, 2), 2), surfelAt(Vector3D(2, 2, 2)),
          surfelAt(Vector3D(2, 2, 2))}},
        {"the handle on the fixed part", {surfelAt(Vector3D(0, 0, 0), 1), surfelAt(Vector3D(0, 0, 0), 2)}},
    };
    for (const auto& c : cases) {
        addObject(c.surfels);
        ASSERT_TRUE(initialize()) << c.name;
        for (const DeformableSurfel& r : *members().deformableSurfels)
            for (float v : r.fieldValues) {
                EXPECT_TRUE(std::isfinite(v)) << c.name;
                EXPECT_GE(v, 0.0f) << c.name;
            }
    }
}

TEST_F(DeformationSetupTest, TheThirdSelectionRunsItsPassWithoutChangingTheWeightsOfTheFirstStep)
{
    Object* object = addStrip();
    // The third selection on deformable surfels: every distance sum there is 0.
    for (SurfelInterface* s : surfelsOf(object))
        if (!s->isFlagOn(1))
            Scene::getInstance()->setSurfelFlagOn(s, 4, true, false);
    // With a single neighbour each of these surfels finds itself, at distance 0. A larger count
    // would add the distances to others, and the sums would no longer be 0.
    form->numScaleNeighborsSpinBox->setValue(1);
    ASSERT_TRUE(initialize());
    const std::vector<int>& history = StatusBar::getInstance()->getProgressHistory();
    EXPECT_EQ(history.back(), 100);
    // The strip has 120 deformable surfels, so the last one reported is 119, and 20 * 119 / 120 is
    // cut to 19, giving 94. The third selection's pass thus covers the range from 75 up to 95.
    EXPECT_EQ(history[history.size() - 2], 75 + int(20.0 * 119 / 120));
    // Distance sums of 0 must not leave NaN or infinity in the weights through a division.
    for (const DeformableSurfel& r : *members().deformableSurfels)
        for (float b : r.blendValues)
            ASSERT_TRUE(std::isfinite(b));

    // No button was changed, so the form's initial choice, the smooth function, applies. The
    // refresh computes the weights from the field values alone and overwrites whatever the third
    // pass stored.
    Access::engineRefresh(*tool);
    for (const DeformableSurfel& r : *members().deformableSurfels)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(r.blendValues[j], smoothFunction(r.fieldValues[j]));
}

} // namespace
