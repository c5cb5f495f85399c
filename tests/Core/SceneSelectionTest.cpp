/*
 * Checks the scene's object list, its change signals and the selections, which are flags on the
 * surfels read back as lists. The tests build lines of surfels, change flags through the selection
 * tool, the scene or a surfel itself, and read the lists or counts again. The lists follow
 * whichever object is active, so the order of adding, activating and removing objects decides what
 * an expectation sees.
 */
#include "CoreTools.h"
#include "SceneFixture.h"
#include "SelectionCounts.h"
#include "SelectionTool.h"

#include <QSignalSpy>

using SurfelList = SelectionTool::SurfelList;

namespace {

SelectionTool* selection()
{
    return CoreTools::getInstance()->getSelectionTool();
}

// Reduces a list to the x positions in list order, which is enough to tell the surfels of one line
// object apart: they stand at x = 0, 1, 2 and so on.
std::vector<float> xs(const SurfelList& list)
{
    std::vector<float> out;
    for (const SurfelInterface* s : list)
        out.push_back(s->getPosition().x);
    return out;
}

} // namespace

class SceneSelectionTest : public SceneFixture
{
};

TEST_F(SceneSelectionTest, ObjectsAndTheActiveObject)
{
    Scene* scene = Scene::getInstance();
    // The spy has to exist before the first object is added, since adding one already emits the
    // signal.
    QSignalSpy activeChanged(scene, &Scene::activeObjectChanged);
    EXPECT_EQ(scene->getActiveObject(), nullptr);
    Object* a = addLineObject(3, "a");
    Object* b = addLineObject(4, "b");
    EXPECT_EQ(scene->getNofObjects(), 2u);
    EXPECT_EQ(scene->getActiveObject(), b) << "a new object becomes active";
    scene->setActiveObject(a);
    scene->setActiveObject(a);
    // Adding a, adding b and the first switch back to a make three; the repeated call with a adds
    // none.
    EXPECT_EQ(activeChanged.count(), 3) << "only changes are signalled";
    // Removing the active object hands the role to the one that remains, and removing the last
    // leaves null.
    scene->removeObject(a);
    EXPECT_EQ(scene->getActiveObject(), b);
    scene->removeObject(b);
    EXPECT_EQ(scene->getActiveObject(), nullptr);
    EXPECT_EQ(scene->getNofObjects(), 0u);
}

TEST_F(SceneSelectionTest, SettersNotifyOnlyWhenAsked)
{
    Scene* scene = Scene::getInstance();
    Object* object = addLineObject(2);
    SurfelInterface* s = object->getSurfelCollection()->getFirstSurfel();
    QSignalSpy modified(scene, &Scene::objectModified);

    // The last argument asks for the notification, so these three calls must write their values
    // and leave the spy empty.
    scene->setSurfelPosition(s, Vector3D(7, 8, 9), false);
    scene->setSurfelTangentAxes(s, Vector3D(2, 0, 0), Vector3D(0, 3, 0), false);
    scene->setSurfelDiffuseColor(s, 0xff112233u, false);
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(s->getPosition(), Vector3D(7, 8, 9)) << "in place at once";
    EXPECT_EQ(s->getTangentAxisTwo(), Vector3D(0, 3, 0));
    EXPECT_EQ(s->getDiffuseColor(), 0xff112233u);

    scene->setSurfelNormalTangentAxesSystem(s, Vector3D(0, 1, 0), Vector3D(1, 0, 0), Vector3D(0, 0, 1), true);
    // Asserted rather than expected, because modified.at(0) would be out of range if no signal had
    // come.
    ASSERT_EQ(modified.count(), 1);
    EXPECT_TRUE(modified.at(0).at(0).toBool()) << "geometry changed";
    scene->setSurfelFlagOn(s, 4, true, true);
    ASSERT_EQ(modified.count(), 2);
    EXPECT_FALSE(modified.at(1).at(0).toBool()) << "attributes only";
    EXPECT_TRUE(object->isModified());
}

TEST_F(SceneSelectionTest, SelectionListsFollowTheFlags)
{
    Scene* scene = Scene::getInstance();
    Object* object = addLineObject(10);
    SurfelCollection* c = object->getSurfelCollection();

    EXPECT_EQ(selection()->getSelectionSize(1), 0u);
    // The corners are given with x running from 2.5 down to -1, so the box must accept them in
    // either order.
    selection()->setInsideBox(1, Vector3D(2.5f, -1, -1), Vector3D(-1, 1, 1), true);
    EXPECT_EQ(xs(*selection()->getSelection(1)), (std::vector<float>{0, 1, 2}));

    // With radius 1 around x = 8 the surfels at 7 and 9 lie exactly on the sphere, and they count
    // as inside.
    selection()->setInsideSphere(2, Vector3D(8, 0, 0), 1.0f, true);
    EXPECT_EQ(xs(*selection()->getSelection(2)), (std::vector<float>{7, 8, 9}));

    // A flag changed through the scene without notification is seen at once.
    SurfelInterface* fifth = c->getFirstSurfel();
    // The collection keeps a cursor: getFirstSurfel sets it and each getNextSurfel moves it on, so
    // five steps end at x = 5.
    for (int i = 0; i < 5; ++i)
        fifth = c->getNextSurfel();
    scene->setSurfelFlagOn(fifth, 1, true, false);
    EXPECT_EQ(xs(*selection()->getSelection(1)), (std::vector<float>{0, 1, 2, 5}));
    // So is one set on the surfel itself, as a plug-in may do, after the list was read.
    EXPECT_EQ(selection()->getSelectionSize(64), 0u);
    fifth->setFlagOn(64, true);
    EXPECT_EQ(selection()->getSelectionSize(64), 1u);
    EXPECT_EQ(xs(*selection()->getSelection(64)), (std::vector<float>{5}));
    fifth->setFlagOn(64, false);
    EXPECT_TRUE(selection()->getSelection(64)->empty());

    SurfelList notFixed;
    selection()->getAllNotSelected(&notFixed, 1);
    // Flag 1 is on 0, 1, 2 and 5. The flag 2 that 7, 8 and 9 carry does not keep them out.
    EXPECT_EQ(xs(notFixed), (std::vector<float>{3, 4, 6, 7, 8, 9}));
    selection()->getAllNotSelected(&notFixed, 1);
    EXPECT_EQ(notFixed.size(), 12u) << "getAllNotSelected appends";

    // Removing a selected surfel drops it from the list; nothing dangles.
    c->getFirstSurfel();
    // The call before put the cursor on x = 0, so that is the surfel removed.
    c->removeCurrentSurfel();
    EXPECT_EQ(xs(*selection()->getSelection(1)), (std::vector<float>{1, 2, 5}));

    scene->setAllSurfelFlagsOn(1, false, false);
    EXPECT_EQ(selection()->getSelectionSize(1), 0u);

    selection()->invert(2);
    // Nine surfels remain, x = 1 to 9, of which 7, 8 and 9 had flag 2.
    EXPECT_EQ(xs(*selection()->getSelection(2)), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    selection()->setAll(2, false);
    EXPECT_EQ(selection()->getSelectionSize(2), 0u);
}

// Several lists from one walk are the lists of separate calls, the same flag twice included.
TEST_F(SceneSelectionTest, SeveralListsAtOnceAreTheListsOneByOne)
{
    // More than one chunk of surfels, with every combination of the flags 1, 2 and 4.
    SurfelCollection* c = addLineObject(3 * SurfelCollection::chunkCapacity + 17)->getSurfelCollection();
    std::uint32_t i = 0;
    // The product wraps at 32 bits and the shift keeps its top three bits, a value from 0 to 7:
    // index 0 gives 0, index 1 gives 4, index 2 gives 1.
    for (SurfelInterface* s = c->getFirstSurfel(); s; s = c->getNextSurfel())
        s->setFlags((i++ * 2654435761u) >> 29);
    const std::vector<std::uint32_t> flags = {4, 1, 2, 1};
    // Copies of the lists, because getSelection returns a pointer to a list that the tool itself
    // keeps.
    std::vector<SurfelList> expected;
    for (std::uint32_t flag : flags)
        expected.push_back(*selection()->getSelection(flag));
    // The null entry in notSelected shows whether the call appends to the list or replaces it.
    SurfelList expectedNotSelected, notSelected = {nullptr};
    selection()->getAllNotSelected(&expectedNotSelected, 2);

    const std::vector<const SurfelList*> lists = selection()->getSelections(flags, &notSelected, 2);
    ASSERT_EQ(lists.size(), flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(*lists[i], expected[i]) << "flag " << flags[i];
        EXPECT_EQ(lists[i], selection()->getSelection(flags[i])) << "the host's own list";
    }
    ASSERT_EQ(notSelected.size(), expectedNotSelected.size() + 1) << "it appends";
    EXPECT_EQ(SurfelList(notSelected.begin() + 1, notSelected.end()), expectedNotSelected);
    // Two empty lists would also compare equal, so these make sure there was something to compare.
    EXPECT_FALSE(expected[1].empty());
    EXPECT_FALSE(expectedNotSelected.empty());
}

TEST_F(SceneSelectionTest, SelectionsBelongToTheActiveObject)
{
    Object* a = addLineObject(4, "a");
    selection()->setAll(4, true);
    Object* b = addLineObject(2, "b");
    EXPECT_EQ(selection()->getSelectionSize(4), 0u) << "b is active and has no selection";
    // The flags stayed on a's surfels while b was active, so its selection is back without being
    // set again.
    Scene::getInstance()->setActiveObject(a);
    EXPECT_EQ(selection()->getSelectionSize(4), 4u);
    Scene::getInstance()->removeObject(a);
    EXPECT_EQ(Scene::getInstance()->getActiveObject(), b);
    EXPECT_EQ(selection()->getSelectionSize(4), 0u);
    Scene::getInstance()->removeObject(b);
    EXPECT_EQ(selection()->getSelectionSize(4), 0u) << "no active object, no selection";
    SurfelList list;
    selection()->getAllNotSelected(&list, 1);
    EXPECT_TRUE(list.empty());
}

// The counts of each selection leave zombies out and read nothing of the slots that removed surfels
// left (under the address sanitizer those are poisoned).
TEST_F(SceneSelectionTest, SelectionCountsSkipZombiesAndRemovedSlots)
{
    Object* object = addLineObject(10, "line");
    SurfelCollection* surfels = object->getSurfelCollection();
    std::vector<SurfelInterface*> all;
    for (const SurfelInterface& s : *surfels)
        all.push_back(const_cast<SurfelInterface*>(&s));
    // Five surfels get flag 1 and five get flag 2. Removing 0 and 4 leaves three of the first, and
    // the zombie at 1 leaves four of the second.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->setFlagOn(i % 2 == 0 ? 1u : 2u, true);
    all[1]->setFlagOn(SurfelInterface::ZOMBIE, true);
    surfels->removeSurfel(all[0]);
    surfels->removeSurfel(all[4]);
    const SelectionCounts counts = SelectionCounts::of(*surfels);
    EXPECT_EQ(counts.inSelection[0], 3u);
    EXPECT_EQ(counts.inSelection[1], 4u) << "the zombie is no surfel of the model";
    EXPECT_EQ(counts.inSelection[2], 0u);
    // A surfel counts if it has either flag: 3 + 4 = 7.
    EXPECT_EQ(SelectionCounts::withFlag(*surfels, 1u | 2u), 7u);
}
