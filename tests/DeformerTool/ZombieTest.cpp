#include "MaintenanceFixture.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <set>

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
    show();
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

// The second show turns the first zombies into ordinary surfels, which hiding then keeps.
TEST_F(ZombieTest, ShowingTwiceAddsTwoSetsAndHidingRemovesOnlyTheSecond)
{
    show();
    show();
    EXPECT_EQ(collection->getNofSurfels(), 11u);
    EXPECT_EQ(withFlag(zombieFlag).size(), 3u);
    EXPECT_EQ(withFlag(thinFlag).size(), 6u);
    hide();
    EXPECT_EQ(collection->getNofSurfels(), 8u);
    EXPECT_TRUE(withFlag(zombieFlag).empty());
    EXPECT_TRUE(withFlag(thinFlag).empty());
}

TEST_F(ZombieTest, HidingRemovesEverySurfelWithTheZombieFlagAndClearsThinEverywhere)
{
    SurfelInterface* stray = collection->addSurfel(surfelAt(Vector3D(9, 9, 9), {1, 0, 0}, {0, 1, 0}, 0, zombieFlag), false);
    before.front()->setFlagOn(thinFlag, true);
    hide();
    EXPECT_EQ(collection->getNofSurfels(), 5u);
    for (SurfelInterface* s : surfelsOf(collection))
        EXPECT_NE(s, stray);
    EXPECT_TRUE(withFlag(thinFlag).empty());
}

TEST_F(ZombieTest, WithoutOriginalsNeitherShowNorHideDoesAnything)
{
    Access::maintenanceToggleResampling(*tool, false);
    collection->addSurfel(surfelAt(Vector3D(9, 9, 9), {1, 0, 0}, {0, 1, 0}, 0, zombieFlag), false);
    SignalCount emitted;
    show();
    hide();
    EXPECT_EQ(collection->getNofSurfels(), 6u);
    EXPECT_EQ(emitted.modified.count(), 0);
    EXPECT_EQ(emitted.frames.count(), 0);
}

// A record whose surfel carries the zombie flag (a set-up that ran while zombies were shown)
// keeps its surfel: removing it would leave the record pointing at freed memory.
TEST_F(ZombieTest, HidingNeverRemovesTheSurfelOfARecord)
{
    show();
    buildRecords();
    ASSERT_EQ(members().nOfDeformableSurfels, 6u);
    hide();
    EXPECT_EQ(collection->getNofSurfels(), 8u);
    std::set<SurfelInterface*> live;
    for (SurfelInterface* s : surfelsOf(collection))
        live.insert(s);
    for (unsigned int i = 0; i < members().nOfDeformableSurfels; ++i) {
        EXPECT_EQ(live.count(record(i).surfel), 1u) << i;
        EXPECT_FALSE(record(i).surfel->isFlagOn(zombieFlag)) << i;
    }
}

TEST_F(ZombieTest, RemovingZombiesHidesThemOnlyWhileTheyAreShown)
{
    show();
    Access::maintenanceRemoveZombies(*tool);
    EXPECT_EQ(surfelsOf(collection), before);
    EXPECT_TRUE(withFlag(thinFlag).empty());
    EXPECT_TRUE(form->showZombiesCheckBox->isChecked());

    hide();
    SurfelInterface* stray = collection->addSurfel(surfelAt(Vector3D(9, 9, 9), {1, 0, 0}, {0, 1, 0}, 0, zombieFlag), false);
    Access::maintenanceRemoveZombies(*tool);
    EXPECT_EQ(surfelsOf(collection).back(), stray);
}

} // namespace
