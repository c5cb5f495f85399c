/*
 * Runs edits on a real scene between beginStep() and endStep() and checks what the shared history
 * then does with them. Exactness is judged by comparing records of the whole model taken before
 * and after a step. Memory is judged against the measured cost of one saved chunk, which is why
 * many tests first make a step that touches a single chunk. The random test mirrors the history in
 * a small model of its own and compares the two after each operation. Further tests cover display
 * flags, saved states of objects, parallel changes and the parsing of the budget setting.
 */
#include "EditHistory.h"
#include "SceneFixture.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

// Everything the model holds, surfel by surfel and in order, addresses included: undo and redo
// must bring back the very surfels, where they were.
struct SurfelRecord
{
    const SurfelInterface* address;
    // Position, normal and the two tangent axes, three floats each, in the order record() writes
    // them.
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
    // Plain addresses that are compared and not followed, so a record can still be compared after
    // an object has left the scene.
    std::vector<const Object*> objects;
    const Object* active = nullptr;
    std::vector<std::vector<SurfelRecord>> surfels;
    bool operator==(const SceneRecord& o) const
    {
        return objects == o.objects && active == o.active && surfels == o.surfels;
    }
};

// Takes a snapshot by value, so later edits do not alter it. The surfels of objects[i] are in
// surfels[i]; an object without surfels still adds an empty list, which keeps the two vectors in
// step.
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
            // k runs on through all four vectors: the position fills values 0 to 2, the normal 3
            // to 5 and the tangent axes 6 to 8 and 9 to 11.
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
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The history is one instance for the whole process, so steps and a budget left by an
        // earlier test would carry over. Clearing after the fixture's own set-up also drops
        // whatever that recorded.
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
        // An action without effect would make the comparisons below hold whatever undo and redo
        // did.
        ASSERT_FALSE(after == before) << "the action changed nothing";
        ASSERT_TRUE(history()->canUndo());
        EXPECT_EQ(history()->getUndoName(), QString(name));
        ASSERT_TRUE(history()->undo());
        EXPECT_TRUE(record() == before);
        EXPECT_EQ(history()->getRedoName(), QString(name));
        ASSERT_TRUE(history()->redo());
        EXPECT_TRUE(record() == after);
        // The second undo starts from a redone state, so it fails if the redo did not keep what is
        // needed to go back again.
        ASSERT_TRUE(history()->undo());
        EXPECT_TRUE(record() == before);
        // Leaves the action in force, so consecutive calls in one test build on each other's
        // results.
        ASSERT_TRUE(history()->redo());
    }

    // Counts from the first surfel in collection order, so an index names another surfel once
    // earlier ones are removed. It gives null when n is past the end, and it moves the
    // collection's current surfel, which matters to callers that are in the middle of a walk.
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
        // Handed to each willChange() call of the pass, to tell a surfel of the chunk announced
        // last from one of another chunk. It starts as noChunk so that the first surfel is
        // announced whatever its chunk.
        std::uint32_t lastChunk = SurfelCollection::noChunk;
        for (std::size_t i : {4090u, 4095u, 4096u, 4100u, 5u, 9000u}) {
            SurfelInterface* s = nth(line, i);
            // The announcement has to come before the writes, because what undo needs is the chunk
            // as it was before them.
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
            // i counts the surfels visited, not those left, so it stays the index from before the
            // removals: the first chunkCapacity surfels all go, then those whose index is a
            // multiple of 97.
            if (i < SurfelCollection::chunkCapacity || i % 97 == 0) {
                c->removeCurrentSurfel();
                // Removing already makes another surfel the current one. Calling getNextSurfel()
                // here as well would pass over it.
                s = c->getCurrentSurfel();
            } else {
                s = c->getNextSurfel();
            }
        }
    });
    expectUndoAndRedo("Remove Object", [&] { scene->removeObject(other); });
    expectUndoAndRedo("Open", [&] { addLineObject(20, "opened"); });
    expectUndoAndRedo("Mixed", [&] {
        scene->setSurfelPosition(nth(line, 1), Vector3D(9, 9, 9), false);
        line->getSurfelCollection()->addSurfel(*nth(line, 2), false);
        SurfelCollection* c = line->getSurfelCollection();
        c->getFirstSurfel();
        c->removeCurrentSurfel();
        // The object called "other" stayed removed after its redo, so the scene holds line and the
        // one opened above. The choice spares line, whose surfels this same step has just changed.
        scene->removeObject(scene->getObject(0) == line ? scene->getObject(1) : scene->getObject(0));
    });
}

// The history keeps what changed, a chunk at a time, not the model.
TEST_F(EditHistoryTest, AStepKeepsMemoryInProportionToWhatItChanged)
{
    Object* line = addLineObject(100 * SurfelCollection::chunkCapacity);
    // Taken after the object is added, so that anything its adding cost is left out of the
    // measured step.
    const std::size_t before = history()->getMemoryUsed();
    history()->beginStep("One surfel");
    Scene::getInstance()->setSurfelPosition(nth(line, 12345), Vector3D(0, 0, 1), false);
    history()->endStep();
    const std::size_t oneChunk = history()->getMemoryUsed() - before;
    EXPECT_GT(oneChunk, 0u);
    // Allows two chunks of surfels plus one more byte for each surfel. Keeping the whole object
    // would take a hundred chunks and fail.
    EXPECT_LT(oneChunk, 2 * SurfelCollection::chunkCapacity * (sizeof(SurfelInterface) + 1));

    history()->beginStep("Ten chunks");
    // Touches the first surfel of ten different chunks, so ten chunks have to be saved although
    // just ten surfels change.
    for (std::size_t i = 0; i < 10; ++i)
        Scene::getInstance()->setSurfelPosition(nth(line, i * SurfelCollection::chunkCapacity), Vector3D(0, 0, 2), false);
    history()->endStep();
    EXPECT_NEAR(double(history()->getMemoryUsed() - before - oneChunk), 10.0 * double(oneChunk), double(oneChunk));
}

// An object out of the scene is the history's to keep: a removed one while its step can be
// undone, an added one while its step can be redone. A removal the budget cannot hold is final.
TEST_F(EditHistoryTest, AnObjectOutOfTheSceneCountsWhileAStepKeepsIt)
{
    Scene* scene = Scene::getInstance();
    Object* big = addLineObject(50 * SurfelCollection::chunkCapacity, "big");
    addLineObject(10, "small");
    const std::size_t bigBytes = 50 * SurfelCollection::chunkCapacity * sizeof(SurfelInterface);

    history()->beginStep("Remove Object");
    scene->removeObject(big);
    history()->endStep();
    EXPECT_GT(history()->getMemoryUsed(), bigBytes);
    ASSERT_TRUE(history()->undo());
    EXPECT_LT(history()->getMemoryUsed(), bigBytes) << "back in the scene, the object is the scene's";
    ASSERT_TRUE(history()->redo());
    EXPECT_GT(history()->getMemoryUsed(), bigBytes);
    // Brings big back into the scene, since the last part of the test removes it once more.
    ASSERT_TRUE(history()->undo());

    history()->beginStep("Open");
    Object* opened = addLineObject(50 * SurfelCollection::chunkCapacity, "opened");
    history()->endStep();
    // The opened object is in the scene, so the step that added it counts for less than the
    // object's surfels, although it can be undone.
    EXPECT_LT(history()->getMemoryUsed(), bigBytes);
    ASSERT_TRUE(history()->undo());
    EXPECT_GT(history()->getMemoryUsed(), bigBytes) << "the undone opening keeps its object for the redo";
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(scene->getObject(scene->getNofObjects() - 1), opened);

    history()->setMemoryBudget(bigBytes / 2);
    // Created after the budget is lowered, so the count covers the removal alone.
    QSignalSpy dropped(history(), &EditHistory::stepDropped);
    history()->beginStep("Remove Object");
    scene->removeObject(big);
    history()->endStep();
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_THAT(dropped.at(0).at(0).toString().toStdString(),
                testing::MatchesRegex("Remove Object was too large for the edit history \\([0-9.]+ MB\\): it cannot be undone"));
    EXPECT_FALSE(history()->canUndo());
    // The removal needs more than bigBytes against a budget of half that. The earlier opening step
    // goes too, since the scene it would be undone from can no longer be reached.
    EXPECT_EQ(history()->getMemoryUsed(), 0u);
    EXPECT_EQ(scene->getNofObjects(), 2u) << "the removal itself stands";
}

TEST_F(EditHistoryTest, TheBudgetDropsTheOldestStepsAndRefusesOneTooLarge)
{
    Object* line = addLineObject(8 * SurfelCollection::chunkCapacity);
    // Changes the first surfel in each of the first n chunks, so the step costs n saved chunks,
    // and gives them a z that tells afterwards which step the scene is at.
    const auto changeChunks = [&](int n, float z) {
        history()->beginStep(QString("%1 chunks").arg(n));
        for (int i = 0; i < n; ++i)
            Scene::getInstance()->setSurfelPosition(nth(line, std::size_t(i) * SurfelCollection::chunkCapacity),
                                                    Vector3D(0, 0, z), false);
        history()->endStep();
    };
    changeChunks(1, 1);
    const std::size_t oneChunk = history()->getMemoryUsed();
    history()->setMemoryBudget(3 * oneChunk);
    QSignalSpy trimmed(history(), &EditHistory::stepDropped);
    changeChunks(1, 2);
    changeChunks(1, 3);
    changeChunks(1, 4);
    // Four steps of one chunk against room for three: the step that set z to 1 is dropped, and
    // those for 2, 3 and 4 fill the budget exactly, which is allowed.
    EXPECT_EQ(history()->getMemoryUsed(), 3 * oneChunk);
    ASSERT_EQ(trimmed.count(), 1);
    EXPECT_THAT(trimmed.at(0).at(0).toString().toStdString(),
                testing::MatchesRegex("The edit history dropped its oldest step to stay within [0-9]+\\.[0-9] MB"));
    int undos = 0;
    while (history()->undo())
        ++undos;
    // The undos lead from z = 4 over 3 and 2 to 1. The state before the dropped step, z = 0, is
    // out of reach.
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(nth(line, 0)->getPosition().z, 1.0f) << "back to before the oldest kept step";

    QSignalSpy dropped(history(), &EditHistory::stepDropped);
    // Four chunks cannot fit into room for three even with all other steps dropped. The three
    // steps waiting for redo go as well, because they start from a scene that this edit has
    // changed.
    changeChunks(4, 5);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_THAT(dropped.at(0).at(0).toString().toStdString(),
                testing::MatchesRegex("4 chunks was too large for the edit history \\([0-9.]+ MB\\): it cannot be undone"));
    EXPECT_FALSE(history()->canUndo()) << "nothing before it leads to the present any more";
    EXPECT_FALSE(history()->canRedo());
    EXPECT_EQ(nth(line, 0)->getPosition().z, 5.0f) << "the edit itself stands";
}

// A smaller budget drops the steps farthest from the present, and says so once, whatever it
// dropped.
TEST_F(EditHistoryTest, ALowerBudgetSaysOnceWhichStepsItDropped)
{
    struct Case
    {
        int nOfSteps;
        int nOfUndos;
        // Equals the number of steps that fit, because each step here changes a surfel of the same
        // single chunk.
        std::size_t budgetInChunks;
        // The part of the message that names the dropped steps, or null where all of them fit and
        // no message may come.
        const char* message;
    };
    // The fifth case leaves two steps done and two undone, with room for one: both steps to redo
    // go first, then the older of the two done, and the newest done step stays.
    const Case cases[] = {
        {4, 0, 4, nullptr},
        {4, 0, 3, "its oldest step"},
        {4, 0, 1, "its 3 oldest steps"},
        {4, 1, 3, "its step to redo"},
        {4, 2, 1, "its 2 steps to redo and its oldest step"},
        {4, 4, 0, "its 4 steps to redo"},
    };
    Object* line = addLineObject(SurfelCollection::chunkCapacity);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nOfSteps << " steps, " << c.nOfUndos << " undone, budget "
                                        << c.budgetInChunks << " chunks");
        history()->clear();
        history()->setMemoryBudget(std::size_t(1) << 30);
        for (int i = 0; i < c.nOfSteps; ++i) {
            history()->beginStep("Move");
            Scene::getInstance()->setSurfelPosition(nth(line, 0), Vector3D(0, 0, float(i)), false);
            history()->endStep();
        }
        // Measured before the undos and with the large budget still set, so all the steps are
        // present and the division gives the cost of one.
        const std::size_t oneChunk = history()->getMemoryUsed() / std::size_t(c.nOfSteps);
        for (int i = 0; i < c.nOfUndos; ++i)
            history()->undo();
        QSignalSpy dropped(history(), &EditHistory::stepDropped);
        history()->setMemoryBudget(c.budgetInChunks * oneChunk);
        // Undone steps count like done ones, so the sum depends on how many steps fit and not on
        // how many were undone.
        EXPECT_EQ(history()->getMemoryUsed(), std::min(std::size_t(c.nOfSteps), c.budgetInChunks) * oneChunk);
        if (!c.message) {
            EXPECT_EQ(dropped.count(), 0);
            continue;
        }
        ASSERT_EQ(dropped.count(), 1);
        EXPECT_THAT(dropped.at(0).at(0).toString().toStdString(),
                    testing::MatchesRegex(std::string("The edit history dropped ") + c.message +
                                          " to stay within [0-9]+\\.[0-9] MB"));
    }
}

// What the history should hold after a sequence of operations, chunk by chunk: every saved chunk
// costs the same, so a step's bytes are its number of chunks times one chunk's.
struct ModelStep
{
    // The three vectors run in parallel: before[k] and after[k] are the z of the first surfel in
    // chunk chunks[k] on either side of the step.
    std::vector<std::size_t> chunks;
    std::vector<float> before;
    std::vector<float> after;
};

struct HistoryModel
{
    // The newest step is at the back, where undo takes it; the oldest is at the front, where
    // trimming does.
    std::deque<ModelStep> done;
    // Undo appends here and redo takes from the back, so the front is the step undone first and
    // the farthest from the present.
    std::vector<ModelStep> undone;
    std::size_t chunkBytes = 0;
    std::size_t budget = 0;

    static std::size_t chunksOf(const ModelStep& step) { return step.chunks.size(); }
    std::size_t bytes(const ModelStep& step) const { return chunksOf(step) * chunkBytes; }
    std::size_t held() const
    {
        std::size_t chunks = 0;
        for (const ModelStep& step : done)
            chunks += chunksOf(step);
        for (const ModelStep& step : undone)
            chunks += chunksOf(step);
        return chunks * chunkBytes;
    }
    // The steps farthest from the present go first: the last to redo, then the oldest.
    std::size_t trim()
    {
        std::size_t dropped = 0;
        // Steps without chunks are not stored, so held() is above the budget only while a step
        // remains. That is why pop_front() does not meet an empty list, even with a budget of 0.
        for (; held() > budget; ++dropped) {
            if (!undone.empty())
                undone.erase(undone.begin());
            else
                done.pop_front();
        }
        return dropped;
    }
    void clear()
    {
        done.clear();
        undone.clear();
    }
};

// Long random sequences of the operations that change what the history holds. After each, the
// history holds exactly the steps the model does, its memory is the sum of their bytes, the scene
// is where the model says, and the newest step is undoable whenever it fits the budget.
TEST_F(EditHistoryTest, RandomStepsUndosBudgetsAndClearsKeepTheAccountExact)
{
    constexpr std::size_t nOfChunks = 6;
    Object* line = addLineObject(nOfChunks * SurfelCollection::chunkCapacity);
    Scene* scene = Scene::getInstance();
    // Looked up once, because nth() walks from the start. The addresses stay good through the
    // whole test since undo and redo put surfels back where they were.
    std::vector<SurfelInterface*> firsts;
    for (std::size_t c = 0; c < nOfChunks; ++c)
        firsts.push_back(nth(line, c * SurfelCollection::chunkCapacity));
    const auto setZ = [&](std::size_t chunk, float z) {
        const Vector3D p = firsts[chunk]->getPosition();
        scene->setSurfelPosition(firsts[chunk], Vector3D(p.x, p.y, z), false);
    };
    // The z that the first surfel of each chunk should have now, updated along with each step,
    // undo and redo.
    std::vector<float> present(nOfChunks, 0.0f);

    HistoryModel model;
    history()->beginStep("One chunk");
    // Writes the z the surfel already has. The chunk is saved all the same, so this measures its
    // cost without moving the scene away from present.
    setZ(0, 0.0f);
    history()->endStep();
    model.chunkBytes = history()->getMemoryUsed();
    ASSERT_GT(model.chunkBytes, 0u);
    history()->clear();
    model.budget = 10 * model.chunkBytes;
    history()->setMemoryBudget(model.budget);

    // The fixed seed makes a failing run repeatable, though std::shuffle may give another order
    // with another standard library.
    std::mt19937 random(20250611u);
    const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    QSignalSpy dropped(history(), &EditHistory::stepDropped);
    for (int op = 0; op < 4000; ++op) {
        // Of twenty values, nine make a step, four undo, three redo, three set a budget and one
        // clears.
        const std::size_t kind = pick(20);
        SCOPED_TRACE(testing::Message() << "operation " << op << " of kind " << kind);
        const int droppedBefore = dropped.count();
        std::size_t expectedDrops = 0;
        if (kind < 9) {
            ModelStep step;
            std::vector<std::size_t> order(nOfChunks);
            std::iota(order.begin(), order.end(), std::size_t(0));
            std::shuffle(order.begin(), order.end(), random);
            // Mostly small steps, so that many fit; now and then one of any size, none included.
            const std::size_t size = pick(4) == 0 ? pick(nOfChunks + 1) : 1 + pick(2);
            // The front of a shuffled list names no chunk twice, so the number of chunks is also
            // the number of saved chunks the step pays for.
            step.chunks.assign(order.begin(), order.begin() + std::ptrdiff_t(size));
            history()->beginStep("Step");
            for (std::size_t chunk : step.chunks) {
                step.before.push_back(present[chunk]);
                // Differs for each operation and is not the initial 0, so a wrongly restored state
                // cannot pass for the right one. Whole numbers up to 4000 are exact in float,
                // which allows comparing for equality below.
                present[chunk] = float(op + 1);
                step.after.push_back(present[chunk]);
                setZ(chunk, present[chunk]);
            }
            history()->endStep();
            if (step.chunks.empty()) {
                // A step that changed nothing is no step: the steps to redo stay.
            } else if (model.bytes(step) > model.budget) {
                // A step that cannot be kept takes the whole history with it, done and undone,
                // under a single message.
                model.clear();
                expectedDrops = 1;
            } else {
                // The steps to redo go before the budget is looked at, and without a message. Just
                // what trim() then has to drop counts as an occasion for one.
                model.undone.clear();
                model.done.push_back(step);
                expectedDrops = model.trim() > 0 ? 1 : 0;
                EXPECT_TRUE(history()->canUndo()) << "a step within the budget can be undone";
            }
        } else if (kind < 13) {
            ASSERT_EQ(history()->undo(), !model.done.empty());
            if (!model.done.empty()) {
                // A reference into done, so the step has to be copied to undone before pop_back()
                // removes it.
                const ModelStep& step = model.done.back();
                for (std::size_t k = 0; k < step.chunks.size(); ++k)
                    present[step.chunks[k]] = step.before[k];
                model.undone.push_back(step);
                model.done.pop_back();
            }
        } else if (kind < 16) {
            ASSERT_EQ(history()->redo(), !model.undone.empty());
            if (!model.undone.empty()) {
                const ModelStep& step = model.undone.back();
                for (std::size_t k = 0; k < step.chunks.size(); ++k)
                    present[step.chunks[k]] = step.after[k];
                model.done.push_back(step);
                model.undone.pop_back();
            }
        } else if (kind < 19) {
            // Now and then smaller than a step, even nothing; rarely a whole number of chunks.
            const bool newestFits = !model.done.empty();
            // One draw in four gives 0 to 3 chunks, the others 4 to 23. One time in three a part
            // of a chunk is added below, which makes room for no further chunk: 5 chunks and a
            // half still hold 5.
            const std::size_t chunks = pick(4) == 0 ? pick(4) : 4 + pick(20);
            model.budget = chunks * model.chunkBytes + (pick(3) == 0 ? pick(model.chunkBytes) : 0);
            // Worked out before trim() changes the model. The newest done step is the last to go,
            // so it stays whenever it fits on its own, whatever else is dropped.
            const bool newestStillFits = newestFits && model.bytes(model.done.back()) <= model.budget;
            history()->setMemoryBudget(model.budget);
            expectedDrops = model.trim() > 0 ? 1 : 0;
            if (newestStillFits) {
                EXPECT_TRUE(history()->canUndo()) << "the newest step fits the new budget";
            }
        } else {
            history()->clear();
            model.clear();
        }
        ASSERT_EQ(history()->getMemoryUsed(), model.held());
        ASSERT_EQ(history()->getNofUndoSteps(), model.done.size());
        ASSERT_EQ(history()->getNofRedoSteps(), model.undone.size());
        ASSERT_LE(history()->getMemoryUsed(), history()->getMemoryBudget());
        for (std::size_t c = 0; c < nOfChunks; ++c)
            ASSERT_EQ(firsts[c]->getPosition().z, present[c]) << "chunk " << c;
        // Counted for this operation alone: undo, redo and clear must stay silent, and a trim that
        // drops several steps gives one message.
        ASSERT_EQ(std::size_t(dropped.count() - droppedBefore), expectedDrops) << "one message for each occasion";
    }
}

// Zombies and the thin flag are the display: no step records them, and undo keeps them as shown.
TEST_F(EditHistoryTest, TheDisplayIsNeitherRecordedNorRestored)
{
    Object* line = addLineObject(10);
    Scene* scene = Scene::getInstance();
    history()->beginStep("Display");
    // The flag is set on a copy before adding, so the surfel is a zombie from the moment it enters
    // the collection.
    SurfelInterface zombieModel = *nth(line, 0);
    zombieModel.setFlagOn(SurfelInterface::ZOMBIE, true);
    SurfelInterface* zombie = line->getSurfelCollection()->addSurfel(zombieModel, false);
    scene->setSurfelFlagOn(nth(line, 1), SurfelInterface::THIN, true, false);
    history()->endStep();
    // The step contained nothing but display changes, so it is not kept at all.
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
    // The zombie was in the chunk when the move was recorded, so a redo that put the chunk back
    // whole would revive it.
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(line->getSurfelCollection()->getNofSurfels(), 10u);
    EXPECT_EQ(nth(line, 1)->getPosition(), Vector3D(5, 5, 5));
}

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
    // From here the saved states differ: a counts as saved after both moves, b as saved right
    // after the opening.
    a->setSavedState(history()->getStateId());
    EXPECT_FALSE(history()->isChangedSince(a, a->getSavedState()));
    history()->undo();
    EXPECT_FALSE(a->isModified()) << "the undone step changed b only";
    EXPECT_FALSE(b->isModified()) << "b is back where it was saved";
    // This takes back the move of a, which its saved state includes, so going backwards makes a
    // modified.
    history()->undo();
    EXPECT_TRUE(a->isModified());
    // Redoing both moves returns a to its saved state and takes b one move away from its own.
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
    // Collected beforehand because walking with getNextSurfel() moves a position that belongs to
    // the collection, which the threads could not share.
    std::vector<SurfelInterface*> surfels;
    for (SurfelInterface* s = line->getSurfelCollection()->getFirstSurfel(); s; s = line->getSurfelCollection()->getNextSurfel())
        surfels.push_back(s);
    const SceneRecord before = record();
    history()->beginStep("Parallel");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes surfels t, t + 8, t + 16 and so on. No surfel has two writers, but
            // neighbours have different ones, so all eight threads meet in the same chunks.
            for (std::size_t i = std::size_t(t); i < surfels.size(); i += 8)
                Scene::getInstance()->setSurfelPosition(surfels[i], Vector3D(0, 0, float(t + 1)), false);
        });
    // The threads must be done before endStep(), or some of their changes would fall outside the
    // step.
    for (std::thread& thread : threads)
        thread.join();
    history()->endStep();
    ASSERT_TRUE(history()->undo());
    // A chunk saved after another thread had already written to it would bring back some z between
    // 1 and 8 here.
    EXPECT_TRUE(record() == before);
}

} // namespace

namespace {

// A budget setting is a whole number of megabytes from 1 up; anything else gives none, so that the
// default stands instead of a history that keeps nothing or a count that wraps.
TEST(EditHistoryBudgetTest, OnlyWholePositiveMegabytesGiveABudget)
{
    const struct
    {
        const char* text;
        // The largest accepted text, 17592186044415, is 2^44 - 1; shifted by 20 bits it gives 2^64
        // - 2^20, which still fits a 64-bit size_t.
        std::optional<std::size_t> bytes;
    } cases[] = {
        {"1024", std::size_t(1024) << 20},
        {" 64 ", std::size_t(64) << 20},
        {"1", std::size_t(1) << 20},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"1e3", std::nullopt},
        {"2.5", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"17592186044416", std::nullopt},         // 2^44 MB: 2^64 bytes, which would wrap
        {"17592186044415", std::size_t(17592186044415) << 20},
        {"99999999999999999999999", std::nullopt},
    };
    // The optionals are compared whole, so a budget of 0 bytes for "0" or "abc" would fail: no
    // value and a value of zero are different answers.
    for (const auto& c : cases)
        EXPECT_EQ(EditHistory::memoryBudgetFromMegabytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

} // namespace
