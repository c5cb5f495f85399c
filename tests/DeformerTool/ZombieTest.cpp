#include "MaintenanceFixture.h"

#include "EditHistory.h"
#include "StatusBar.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using Access = DeformerToolTestAccess;

constexpr std::uint32_t zombieFlag = 16;
constexpr std::uint32_t thinFlag = 1024;

// Two fixed surfels and three deformable ones with records; originals saved from them, then
// moved and recoloured so that zombies are told apart from their models.
class ZombieTest : public MaintenanceFixture
{
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        collection = addObject({surfelAt(Vector3D(0, 0, 0), {0.5f, 0, 0}, {0, 0.5f, 0}, 0xff111111u, 1),
                                surfelAt(Vector3D(1, 0, 0), {0.5f, 0, 0}, {0, 0.5f, 0}, 0xff222222u, 2),
                                surfelAt(Vector3D(2, 0, 0), {0.7f, 0, 0}, {0, 0.5f, 0}, 0xff333333u),
                                surfelAt(Vector3D(3, 0, 0), {0.5f, 0, 0}, {0, 0.5f, 0}, 0xff444444u, 4),
                                surfelAt(Vector3D(4, 0, 0), {0.5f, 0, 0}, {0, 0.5f, 0}, 0xff555555u, 1)});
        buildRecords();
        Access::maintenanceToggleResampling(*tool, true);
        for (unsigned int i = 0; i < members().nOfOriginals; ++i)
            members().originalPositions[i] = Vector3D(float(i), 5, 0);
        before = surfelsOf(collection);
    }

    void show()
    {
        form->showZombiesCheckBox->setChecked(true);
        Access::maintenanceShowZombies(*tool);
    }

    void hide()
    {
        form->showZombiesCheckBox->setChecked(false);
        Access::maintenanceShowZombies(*tool);
    }

    std::vector<SurfelInterface*> withFlag(std::uint32_t flag)
    {
        std::vector<SurfelInterface*> found;
        for (SurfelInterface* s : surfelsOf(collection))
            if (s->isFlagOn(flag))
                found.push_back(s);
        return found;
    }

    SurfelCollection* collection = nullptr;
    std::vector<SurfelInterface*> before;
};

TEST_F(ZombieTest, ShowingAddsOneZombiePerOriginalAndHidingRemovesThem)
{
    SignalCount emitted;
    // Zombies are a display: showing them is no step of the edit history.
    EditHistory* history = EditHistory::getInstance();
    history->clear();
    history->beginStep("Show Zombies");
    show();
    history->endStep();
    EXPECT_FALSE(history->canUndo());
    EXPECT_EQ(emitted.modified.count(), 1);
    EXPECT_EQ(emitted.frames.count(), 1);
    ASSERT_EQ(collection->getNofSurfels(), 8u);
    const std::vector<SurfelInterface*> zombies = withFlag(zombieFlag);
    ASSERT_EQ(zombies.size(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        const SurfelInterface* model = record(i).surfel;
        EXPECT_EQ(zombies[i]->getPosition(), Vector3D(float(i), 5, 0));
        EXPECT_EQ(zombies[i]->getDiffuseColor(), model->getDiffuseColor());
        EXPECT_EQ(zombies[i]->getTangentAxisOne(), model->getTangentAxisOne());
        EXPECT_EQ(zombies[i]->getFlags(), (model->getFlags() & ~thinFlag) | zombieFlag);
    }
    // Every surfel outside the fixed part is thin while zombies are shown, the zombies not.
    for (SurfelInterface* s : before)
        EXPECT_EQ(s->isFlagOn(thinFlag), !s->isFlagOn(1));

    hide();
    EXPECT_EQ(surfelsOf(collection), before);
    EXPECT_TRUE(withFlag(zombieFlag).empty());
    EXPECT_TRUE(withFlag(thinFlag).empty());
    EXPECT_EQ(emitted.modified.count(), 2);
}

// Showing again replaces the zombies: they follow the originals, and the earlier ones go.
TEST_F(ZombieTest, ShowingAgainReplacesTheZombiesAtTheOriginalsNewPositions)
{
    show();
    for (unsigned int i = 0; i < members().nOfOriginals; ++i)
        members().originalPositions[i] = Vector3D(float(i), 7, 0);
    show();
    EXPECT_EQ(collection->getNofSurfels(), 8u);
    const std::vector<SurfelInterface*> zombies = withFlag(zombieFlag);
    ASSERT_EQ(zombies.size(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(zombies[i]->getPosition(), Vector3D(float(i), 7, 0));
    EXPECT_EQ(withFlag(thinFlag).size(), 3u);
    hide();
    EXPECT_EQ(surfelsOf(collection), before);
    EXPECT_TRUE(withFlag(thinFlag).empty());
}

// Only the surfels the tool added go; a surfel that carries the flag otherwise is the user's.
TEST_F(ZombieTest, HidingRemovesOnlyTheZombiesTheToolAdded)
{
    show();
    SurfelInterface* stray = collection->addSurfel(surfelAt(Vector3D(9, 9, 9), {1, 0, 0}, {0, 1, 0}, 0, zombieFlag), false);
    before.front()->setFlagOn(thinFlag, true);
    hide();
    EXPECT_EQ(collection->getNofSurfels(), 6u);
    EXPECT_EQ(surfelsOf(collection).back(), stray);
    EXPECT_TRUE(withFlag(thinFlag).empty());
}

// Without originals there is nothing to show or hide: the box keeps its state, nothing changes and
// nothing is said; once there are originals, Z applies the box as it stands.
TEST_F(ZombieTest, WithoutOriginalsTheBoxKeepsItsStateAndZAppliesItLater)
{
    Access::maintenanceToggleResampling(*tool, false);
    StatusBar::getInstance()->showMessage("before", -1);
    SignalCount emitted;
    show();
    EXPECT_TRUE(form->showZombiesCheckBox->isChecked());
    EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), "before");
    EXPECT_EQ(surfelsOf(collection), before);
    EXPECT_EQ(emitted.modified.count(), 0);
    EXPECT_EQ(emitted.frames.count(), 0);

    Access::maintenanceToggleResampling(*tool, true);
    EXPECT_TRUE(withFlag(zombieFlag).empty());
    Access::maintenanceShowZombies(*tool);
    EXPECT_EQ(withFlag(zombieFlag).size(), 3u);
}

// Whatever ends the originals or the records ends the zombies first: the model is left as if
// they had never been shown, no set-up takes one as a record, and the box is unchecked.
TEST_F(ZombieTest, WhatEndsTheOriginalsTakesTheZombiesWithIt)
{
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"dynamic resampling off", [&] { Access::maintenanceToggleResampling(*tool, false); }},
        {"dynamic resampling on again", [&] { Access::maintenanceToggleResampling(*tool, true); }},
        {"a new set-up", [&] { ASSERT_TRUE(Access::maintenanceSetUp(*tool)); }},
        {"another active object", [&] {
             addObject({surfelAt(Vector3D(0, 0, 0))});
             QMetaObject::invokeMethod(tool.get(), "handleActiveModelChanged");
             Scene::getInstance()->setActiveObject(Scene::getInstance()->getObject(0));
         }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        if (members().nOfOriginals == 0) {
            buildRecords();
            Access::maintenanceToggleResampling(*tool, true);
        }
        show();
        ASSERT_EQ(withFlag(zombieFlag).size(), 3u);
        action();
        EXPECT_EQ(surfelsOf(collection), before);
        EXPECT_TRUE(withFlag(thinFlag).empty());
        EXPECT_FALSE(form->showZombiesCheckBox->isChecked());
        if (members().deformableSurfels && members().surfelCollection == collection) {
            EXPECT_EQ(members().nOfDeformableSurfels, 3u) << "a zombie became a record";
        }
    }
}

} // namespace
