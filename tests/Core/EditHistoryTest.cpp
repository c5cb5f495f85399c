/*
 * Checks undo and redo by recording the whole scene before and after a step and comparing the
 * records exactly. Edits made between beginStep and endStep form one step of the shared history,
 * which saves the old contents by chunks of surfels. Further tests cover the memory a step takes,
 * the dropping of steps over the budget, display-only changes, the modified state of objects and
 * edits from several threads. The history is a single instance, so the fixture clears it and
 * resets its budget before each test.
 */
#include "EditHistory.h"
#include "SceneFixture.h"

#include <QSignalSpy>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Everything the model holds, surfel by surfel and in order, addresses included: undo and redo
// must bring back the very surfels, where they were.
struct SurfelRecord
{
    // Kept only to be compared, never followed: a surfel that comes back with equal values at
    // another place counts as a failure.
    const SurfelInterface* address;
    // Position, normal and the two tangent axes, x, y and z of each, compared without tolerance
    // because undo must restore and not recompute.
    float values[12];
    QRgb color;
    std::uint32_t flags;
    bool operator==(const SurfelRecord& o) const
    {
        return address == o.address && std::equal(values, values + 12, o.values) && color == o.color && flags == o.flags;
    }
};

struct SceneRecord
{
    // Objects are compared by address and in order, so a removed object has to return as the same
    // object at the same index. The entry of surfels at an index belongs to the object at that
    // index.
    std::vector<const Object*> objects;
    const Object* active = nullptr;
    std::vector<std::vector<SurfelRecord>> surfels;
    bool operator==(const SceneRecord& o) const
    {
        return objects == o.objects && active == o.active && surfels == o.surfels;
    }
};

// Walks the scene as it is now. The record holds copies of the values, so later edits do not
// change it.
SceneRecord record()
{
    SceneRecord r;
    const Scene* scene = Scene::getInstance();
    r.active = scene->getActiveObject();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        r.objects.push_back(object);
        std::vector<SurfelRecord>& surfels = r.surfels.emplace_back();
        for (const SurfelInterface& s : *object->getSurfelCollection()) {
            SurfelRecord one{&s, {}, s.getDiffuseColor(), s.getFlags()};
            int k = 0;
            for (const Vector3D* v : {&s.getPosition(), &s.getNormal(), &s.getTangentAxisOne(), &s.getTangentAxisTwo()})
                for (int c = 0; c < 3; ++c)
                    one.values[k++] = (*v)[c];
            surfels.push_back(one);
        }
    }
    return r;
}

EditHistory* history()
{
    return EditHistory::getInstance();
}

class EditHistoryTest : public SceneFixture
{
protected:
    // Steps left by an earlier test would still count against memory and could be undone here. The
    // budget of 1 GiB also replaces the small one that the budget test sets.
    void SetUp() override
    {
        SceneFixture::SetUp();
        history()->clear();
        history()->setMemoryBudget(std::size_t(1) << 30);
    }

    // Runs action as one step and checks that undo, redo and undo again give the states before and
    // after, exactly.
    void expectUndoAndRedo(const char* name, const std::function<void()>& action)
    {
        SCOPED_TRACE(name);
        const SceneRecord before = record();
        history()->beginStep(name);
        action();
        history()->endStep();
        const SceneRecord after = record();
        // Without a change the comparisons below would pass for a history that records nothing.
        ASSERT_FALSE(after == before) << "the action changed nothing";
        ASSERT_TRUE(history()->canUndo());
        EXPECT_EQ(history()->getUndoName(), QString(name));
        ASSERT_TRUE(history()->undo());
        EXPECT_TRUE(record() == before);
        EXPECT_EQ(history()->getRedoName(), QString(name));
        ASSERT_TRUE(history()->redo());
        EXPECT_TRUE(record() == after);
        // The second undo shows that redo leaves the step fit for use again. The last redo leaves
        // the change in place, so the next call starts from the edited scene.
        ASSERT_TRUE(history()->undo());
        EXPECT_TRUE(record() == before);
        ASSERT_TRUE(history()->redo());
    }

    // Counts from 0 and returns null past the end. It steps through the collection and so moves
    // its current surfel: do not call it between choosing a current surfel and removing it.
    static SurfelInterface* nth(Object* object, std::size_t n)
    {
        SurfelCollection* c = object->getSurfelCollection();
        SurfelInterface* s = c->getFirstSurfel();
        while (n-- > 0 && s)
            s = c->getNextSurfel();
        return s;
    }
};

TEST_F(EditHistoryTest, EveryKindOfChangeIsUndoneAndRedoneExactly)
{
    Scene* scene = Scene::getInstance();
    // Three full chunks and a fourth with only five surfels, so that a partly filled chunk is
    // covered too.
    Object* line = addLineObject(3 * SurfelCollection::chunkCapacity + 5, "line");
    Object* other = addLineObject(10, "other");
    scene->setActiveObject(line);

    expectUndoAndRedo("Attributes", [&] {
        scene->setSurfelPosition(nth(line, 7), Vector3D(1, 2, 3), false);
        scene->setSurfelNormalTangentAxesSystem(nth(line, 5000), Vector3D(1, 0, 0), Vector3D(0, 2, 0), Vector3D(0, 0, 3), false);
        scene->setSurfelDiffuseColor(nth(line, 9000), 0xff123456u, false);
        scene->setSurfelFlagOn(nth(line, 9001), 2, true, false);
    });
    // A pass writing surfels whole announces a chunk once for a run of its surfels; a chunk left
    // and come back to, and the next chunk, must still be saved.
    expectUndoAndRedo("Geometry in runs", [&] {
        SurfelCollection* c = line->getSurfelCollection();
        std::uint32_t lastChunk = SurfelCollection::noChunk;
        for (std::size_t i : {4090u, 4095u, 4096u, 4100u, 5u, 9000u}) {
            SurfelInterface* s = nth(line, i);
            // The announcement has to come before the write, because the old values must be saved
            // while they are still there. lastChunk is carried from call to call and starts as
            // noChunk, so that the first surfel is not taken for part of a run.
            c->willChange(s, lastChunk);
            s->getGeometry()[0] += 1.0f;
            s->getGeometry()[11] += 1.0f;
        }
    });
    expectUndoAndRedo("Every flag", [&] { scene->setAllSurfelFlagsOn(4, true, false); });
    expectUndoAndRedo("Additions", [&] {
        for (int i = 0; i < 5000; ++i)
            line->getSurfelCollection()->addSurfel(*nth(line, 3), false);
    });
    expectUndoAndRedo("Removals", [&] {
        // A whole chunk, so that its storage would go, and a few more.
        SurfelCollection* c = line->getSurfelCollection();
        SurfelInterface* s = c->getFirstSurfel();
        for (std::size_t i = 0; s; ++i) {
            // i counts positions in the original order, since it grows whether or not the surfel
            // is removed. The first chunkCapacity surfels go, then each whose number is divisible
            // by 97.
            if (i < SurfelCollection::chunkCapacity || i % 97 == 0) {
                c->removeCurrentSurfel();
                // After a removal the following surfel is the current one. Stepping on with
                // getNextSurfel here would skip it.
                s = c->getCurrentSurfel();
            } else {
                s = c->getNextSurfel();
            }
        }
    });
    expectUndoAndRedo("Remove Object", [&] { scene->removeObject(other); });
    expectUndoAndRedo("Open", [&] { addLineObject(20, "opened"); });
    // One step changes, adds and removes surfels and removes an object, so undo has to take back
    // edits that build on each other.
    expectUndoAndRedo("Mixed", [&] {
        scene->setSurfelPosition(nth(line, 1), Vector3D(9, 9, 9), false);
        line->getSurfelCollection()->addSurfel(*nth(line, 2), false);
        SurfelCollection* c = line->getSurfelCollection();
        c->getFirstSurfel();
        c->removeCurrentSurfel();
        // Picks the object that is not line, whichever of the two places line has.
        scene->removeObject(scene->getObject(0) == line ? scene->getObject(1) : scene->getObject(0));
    });
}

// The history keeps what changed, a chunk at a time, not the model.
TEST_F(EditHistoryTest, AStepKeepsMemoryInProportionToWhatItChanged)
{
    // With 100 chunks, a step that saved the whole model would far exceed the bound of about two
    // chunks checked below.
    Object* line = addLineObject(100 * SurfelCollection::chunkCapacity);
    const std::size_t before = history()->getMemoryUsed();
    history()->beginStep("One surfel");
    Scene::getInstance()->setSurfelPosition(nth(line, 12345), Vector3D(0, 0, 1), false);
    history()->endStep();
    const std::size_t oneChunk = history()->getMemoryUsed() - before;
    EXPECT_GT(oneChunk, 0u);
    EXPECT_LT(oneChunk, 2 * SurfelCollection::chunkCapacity * (sizeof(SurfelInterface) + 1));

    history()->beginStep("Ten chunks");
    // Surfel i * chunkCapacity is the first of chunk i, so ten different chunks are touched, once
    // each.
    for (std::size_t i = 0; i < 10; ++i)
        Scene::getInstance()->setSurfelPosition(nth(line, i * SurfelCollection::chunkCapacity), Vector3D(0, 0, 2), false);
    history()->endStep();
    // Ten chunks may cost between nine and eleven times what one did, which leaves room for the
    // fixed cost of a step.
    EXPECT_NEAR(double(history()->getMemoryUsed() - before - oneChunk), 10.0 * double(oneChunk), double(oneChunk));
}

TEST_F(EditHistoryTest, TheBudgetDropsTheOldestStepsAndRefusesOneTooLarge)
{
    Object* line = addLineObject(8 * SurfelCollection::chunkCapacity);
    const auto changeChunks = [&](int n, float z) {
        history()->beginStep(QString("%1 chunks").arg(n));
        for (int i = 0; i < n; ++i)
            Scene::getInstance()->setSurfelPosition(nth(line, std::size_t(i) * SurfelCollection::chunkCapacity),
                                                    Vector3D(0, 0, z), false);
        history()->endStep();
    };
    // Serves as the measure: its memory is the cost of one step that touches one chunk.
    changeChunks(1, 1);
    const std::size_t oneChunk = history()->getMemoryUsed();
    // Room for three such steps. The steps writing z = 2, 3 and 4 push out the one that wrote z =
    // 1, so three undos end at z = 1 and not at the original 0.
    history()->setMemoryBudget(3 * oneChunk);
    changeChunks(1, 2);
    changeChunks(1, 3);
    changeChunks(1, 4);
    EXPECT_EQ(history()->getMemoryUsed(), 3 * oneChunk);
    int undos = 0;
    while (history()->undo())
        ++undos;
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(nth(line, 0)->getPosition().z, 1.0f) << "back to before the oldest kept step";

    QSignalSpy dropped(history(), &EditHistory::stepDropped);
    // Four chunks do not fit a budget of three. At this point the three older steps have all been
    // undone, and the new edit also makes them useless for redo, so both directions end up empty.
    changeChunks(4, 5);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_FALSE(history()->canUndo()) << "nothing before it leads to the present any more";
    EXPECT_FALSE(history()->canRedo());
    EXPECT_EQ(nth(line, 0)->getPosition().z, 5.0f) << "the edit itself stands";
}

// Zombies and the thin flag are the display: no step records them, and undo keeps them as shown.
TEST_F(EditHistoryTest, TheDisplayIsNeitherRecordedNorRestored)
{
    Object* line = addLineObject(10);
    Scene* scene = Scene::getInstance();
    history()->beginStep("Display");
    // A copy of surfel 0 that carries the zombie flag; adding it makes 11 surfels in the object.
    SurfelInterface zombieModel = *nth(line, 0);
    zombieModel.setFlagOn(SurfelInterface::ZOMBIE, true);
    SurfelInterface* zombie = line->getSurfelCollection()->addSurfel(zombieModel, false);
    scene->setSurfelFlagOn(nth(line, 1), SurfelInterface::THIN, true, false);
    history()->endStep();
    // A step in which only the display changed leaves nothing to undo.
    EXPECT_FALSE(history()->canUndo());

    history()->beginStep("Move");
    scene->setSurfelPosition(nth(line, 1), Vector3D(5, 5, 5), false);
    history()->endStep();
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(line->getSurfelCollection()->getNofSurfels(), 11u);
    EXPECT_TRUE(nth(line, 1)->isFlagOn(SurfelInterface::THIN));
    EXPECT_EQ(nth(line, 1)->getPosition(), Vector3D(1, 0, 0));

    // A zombie removed since does not come back with a redo.
    line->getSurfelCollection()->removeSurfel(zombie);
    // The zombie was removed outside any step, between undo and redo, and this must not spoil the
    // redo: the 10 surfels of the line remain and surfel 1 moves again.
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(line->getSurfelCollection()->getNofSurfels(), 10u);
    EXPECT_EQ(nth(line, 1)->getPosition(), Vector3D(5, 5, 5));
}

// Call the state after Open 0, after moving a 1 and after moving b 2. Both objects are saved at 0,
// and a is saved again at 2. An object counts as modified when a step between its saved state and
// the present one changed it, not merely when the two states differ.
TEST_F(EditHistoryTest, AnObjectIsChangedExactlyWhileTheHistoryIsAwayFromItsSavedState)
{
    history()->beginStep("Open");
    Object* a = addLineObject(10, "a");
    Object* b = addLineObject(10, "b");
    history()->endStep();
    Scene* scene = Scene::getInstance();
    a->setSavedState(history()->getStateId());
    b->setSavedState(history()->getStateId());
    const auto move = [&](Object* object) {
        history()->beginStep("Move");
        scene->setSurfelPosition(nth(object, 0), Vector3D(0, 0, 9), false);
        history()->endStep();
    };
    move(a);
    move(b);
    EXPECT_TRUE(history()->isChangedSince(a, a->getSavedState()));
    a->setSavedState(history()->getStateId());
    EXPECT_FALSE(history()->isChangedSince(a, a->getSavedState()));
    history()->undo();
    EXPECT_FALSE(a->isModified()) << "the undone step changed b only";
    EXPECT_FALSE(b->isModified()) << "b is back where it was saved";
    // Back at state 0 the move of a is undone too, but a was saved with it, so a now differs from
    // its saved state.
    history()->undo();
    EXPECT_TRUE(a->isModified());
    // Two redos lead to state 2, where a was saved; b was saved at 0 and has moved since.
    history()->redo();
    history()->redo();
    EXPECT_FALSE(a->isModified());
    EXPECT_TRUE(b->isModified());
}

// Steps of parallel passes: threads that change surfels of one chunk at once still leave a saved
// state from before the step.
TEST_F(EditHistoryTest, ChangesFromSeveralThreadsAreRecordedOnce)
{
    Object* line = addLineObject(4 * SurfelCollection::chunkCapacity);
    // The pointers are collected beforehand, because getNextSurfel moves a position that the
    // collection keeps and the threads would share.
    std::vector<SurfelInterface*> surfels;
    for (SurfelInterface* s = line->getSurfelCollection()->getFirstSurfel(); s; s = line->getSurfelCollection()->getNextSurfel())
        surfels.push_back(s);
    const SceneRecord before = record();
    history()->beginStep("Parallel");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes surfels t, t + 8, t + 16 and so on. Neighbours in a chunk thus belong
            // to different threads, which race to be the first to change it, while no surfel is
            // written by two threads.
            for (std::size_t i = std::size_t(t); i < surfels.size(); i += 8)
                Scene::getInstance()->setSurfelPosition(surfels[i], Vector3D(0, 0, float(t + 1)), false);
        });
    // All threads must be done before the step is closed, or their late changes would fall outside
    // it.
    for (std::thread& thread : threads)
        thread.join();
    history()->endStep();
    ASSERT_TRUE(history()->undo());
    EXPECT_TRUE(record() == before);
}

} // namespace
