// The maintenance stages through the tool's own activation, set-up and deformation steps.
#include "MaintenanceFixture.h"

#include "CoreTools.h"
#include "HeadlessRenderer.h"
#include "RendererManager.h"
#include "SelectionTool.h"

#include <QCheckBox>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

using Access = DeformerToolTestAccess;

// A 20 x 5 sheet of surfels in the z = 0 plane: the left column fixed, the right one the handle.
class ToolMaintenanceTest : public MaintenanceFixture
{
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        RendererManager::getInstance()->setMainRenderer(&renderer);
        std::vector<SurfelInterface> surfels;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 5; ++y)
                surfels.push_back(surfelAt(Vector3D(float(x), float(y), 0), Vector3D(0.6f, 0, 0),
                                           Vector3D(0, 0.6f, 0), qRgb(10 * x, 0, 0), x == 0 ? 1u : x == 19 ? 2u : 0u));
        collection = addObject(surfels);
        form->dynamicResamplingCheckBox->setChecked(true);
    }

    void TearDown() override
    {
        tool->deselectTool();
        MaintenanceFixture::TearDown();
        RendererManager::getInstance()->setMainRenderer(nullptr);
    }

    // Pulls the handle along x: surfels between the regions are stretched.
    void drag(int steps)
    {
        HandleTransformation step{};
        step.translationEnabled = true;
        step.translation = Vector3D(20, 0, 0);
        for (int i = 0; i < steps; ++i) {
            Access::maintenanceApply(*tool, step);
            Access::maintenanceResample(*tool, 2.0f);
        }
    }

    void expectEveryRecordOnALiveSurfel()
    {
        std::set<const SurfelInterface*> live;
        for (const SurfelInterface& s : *collection)
            live.insert(&s);
        for (unsigned int i = 0; i < members().nOfDeformableSurfels; ++i)
            ASSERT_EQ(live.count(record(i).surfel), 1u) << "record " << i;
    }

    HeadlessRenderer renderer;
    SurfelCollection* collection = nullptr;
};

// Zombies shown in one activation never become records of the next one: leaving the tool takes
// them away and unchecks the box, so that what the box says and what is shown agree; a set-up
// while they are shown does the same. No record is left on a freed surfel (AddressSanitizer
// reports any use of one).
TEST_F(ToolMaintenanceTest, LeavingTheToolOrSettingUpAgainTakesTheZombiesAndUnchecksTheBox)
{
    tool->selectTool();
    ASSERT_EQ(members().nOfOriginals, 95u);
    form->showZombiesCheckBox->setChecked(true);
    EXPECT_EQ(collection->getNofSurfels(), 195u);

    tool->deselectTool();
    EXPECT_EQ(collection->getNofSurfels(), 100u);
    EXPECT_FALSE(form->showZombiesCheckBox->isChecked());
    tool->selectTool();
    EXPECT_EQ(members().nOfDeformableSurfels, 95u);
    EXPECT_EQ(collection->getNofSurfels(), 100u);
    drag(3);
    expectEveryRecordOnALiveSurfel();

    const std::size_t dragged = collection->getNofSurfels();
    form->showZombiesCheckBox->setChecked(true);
    ASSERT_EQ(collection->getNofSurfels(), dragged + members().nOfOriginals);
    ASSERT_TRUE(Access::maintenanceSetUp(*tool));
    EXPECT_EQ(collection->getNofSurfels(), dragged);
    EXPECT_EQ(members().nOfDeformableSurfels, dragged - 5u);
    EXPECT_FALSE(form->showZombiesCheckBox->isChecked());
    drag(1);
    expectEveryRecordOnALiveSurfel();
}

// The undo puts the originals back with the surface: colours interpolated afterwards come from
// where they were, and zombies shown at the time show the restored shape.
TEST_F(ToolMaintenanceTest, UndoPutsTheOriginalsBackSoThatInterpolationKeepsTheColours)
{
    tool->selectTool();
    std::vector<QRgb> colours;
    for (const SurfelInterface& s : *collection)
        colours.push_back(s.getDiffuseColor());
    std::vector<Vector3D> saved(members().originalPositions.get(), members().originalPositions.get() + members().nOfOriginals);
    drag(4);
    form->showZombiesCheckBox->setChecked(true);

    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    tool->handleKeyPressEvent(&undo);
    EXPECT_EQ(std::vector<Vector3D>(members().originalPositions.get(), members().originalPositions.get() + members().nOfOriginals),
              saved);
    std::vector<Vector3D> zombies;
    for (const SurfelInterface& s : *collection)
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            zombies.push_back(s.getPosition());
    EXPECT_EQ(zombies, saved);

    form->showZombiesCheckBox->setChecked(false);
    Access::maintenanceInterpolate(*tool);
    // The first 100 surfels are the sheet's own (splits append); a red ramp of 10 levels per
    // column: a mean over neighbours on both sides keeps it within a few levels.
    int worst = 0;
    std::size_t i = 0;
    for (const SurfelInterface& s : *collection) {
        if (i == colours.size())
            break;
        worst = std::max(worst, std::abs(qRed(s.getDiffuseColor()) - qRed(colours[i++])));
    }
    EXPECT_LE(worst, 10);
}

// Back on the set-up's shape after drags that split, interpolation gives every surfel the colour it
// gives with no drag before: halves take the one of the surfel they were split from, however sharp
// the colour edges around them.
TEST_F(ToolMaintenanceTest, InterpolationAfterUndoGivesTheColoursOfTheSetUpShape)
{
    int column = 0;
    for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel(), ++column)
        s->setDiffuseColor((column / 5) % 2 ? qRgb(250, 250, 250) : qRgb(0, 0, 0));
    tool->selectTool();
    Access::maintenanceInterpolate(*tool);
    std::vector<QRgb> interpolated;
    for (unsigned int i = 0; i < members().nOfDeformableSurfels; ++i)
        interpolated.push_back(record(i).surfel->getDiffuseColor());

    drag(4);
    ASSERT_GT(members().nOfDeformableSurfels, 120u);
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    tool->handleKeyPressEvent(&undo);
    Access::maintenanceInterpolate(*tool);
    int halves = 0;
    for (unsigned int i = 0; i < members().nOfDeformableSurfels; ++i) {
        const std::uint32_t from = members().halfOf[i];
        halves += from != ~std::uint32_t(0);
        EXPECT_EQ(record(i).surfel->getDiffuseColor(), interpolated[from != ~std::uint32_t(0) ? from : i]) << i;
    }
    EXPECT_GT(halves, 50);
}

TEST_F(ToolMaintenanceTest, UndoAfterDragsWithSplitsPutsEverySurfelOnItsSetUpGeometry)
{
    tool->selectTool();
    drag(4);
    const unsigned int n = members().nOfDeformableSurfels;
    ASSERT_GT(n, 95u);
    EXPECT_EQ(collection->getNofSurfels(), 5u + n);

    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    tool->handleKeyPressEvent(&undo);
    for (unsigned int i = 0; i < n; ++i) {
        const DeformableSurfel& r = record(i);
        EXPECT_EQ(r.surfel->getPosition(), r.position) << i;
        EXPECT_EQ(r.surfel->getTangentAxisOne(), r.axisOne) << i;
        EXPECT_EQ(r.surfel->getTangentAxisTwo(), r.axisTwo) << i;
    }
    // Halves carry shares of their set-up surfel: every set-up centre stays on the set-up sheet.
    for (unsigned int i = 0; i < n; ++i) {
        EXPECT_GE(record(i).position.x, -0.6f);
        EXPECT_LE(record(i).position.x, 19.6f);
        EXPECT_GE(record(i).position.y, -0.6f);
        EXPECT_LE(record(i).position.y, 4.6f);
        EXPECT_EQ(record(i).position.z, 0.0f);
    }
}

} // namespace
