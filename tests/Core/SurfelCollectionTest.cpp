/*
 * Checks a collection that stores surfels in chunks of fixed capacity and walks them in the order
 * they were added. The walk uses one cursor kept in the collection: getFirstSurfel sets it to the
 * start, getNextSurfel moves it on and gives null at the end, and removing the current surfel
 * moves it to the following one. Adding must leave earlier pointers valid, and a chunk is released
 * once its last surfel is removed. Each change must also give the collection a new revision.
 */
#include "SurfelCollection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only x differs between surfels, so it serves as their name in the checks.
SurfelInterface surfelAt(float x)
{
    return SurfelInterface(Vector3D(x, 0, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xffffffff);
}

// Moves the collection's cursor and leaves it on null, so a caller in the middle of a walk would
// lose its place.
std::vector<float> positionsInOrder(SurfelCollection& c)
{
    std::vector<float> xs;
    for (SurfelInterface* s = c.getFirstSurfel(); s; s = c.getNextSurfel())
        xs.push_back(s->getPosition().x);
    return xs;
}

} // namespace

TEST(SurfelCollectionTest, KeepsInsertionOrderAndCopiesTheModel)
{
    SurfelCollection c;
    EXPECT_EQ(c.getFirstSurfel(), nullptr);
    for (int i = 0; i < 5; ++i)
        c.addSurfel(surfelAt(float(i)), false);
    EXPECT_EQ(c.getNofSurfels(), 5u);
    EXPECT_EQ(positionsInOrder(c), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(c.getCurrentSurfel(), nullptr) << "the walk ends on null";

    SurfelInterface* first = c.getFirstSurfel();
    first->setFlagOn(SurfelInterface::SELECTED2, true);
    // The model may be a surfel of the same collection. The flag set just before must be copied
    // along with the position.
    SurfelInterface* copy = c.addSurfel(first, false);
    EXPECT_NE(copy, first);
    EXPECT_TRUE(copy->isFlagOn(SurfelInterface::SELECTED2));
    EXPECT_EQ(positionsInOrder(c).back(), 0.0f) << "the copy is appended";
}

TEST(SurfelCollectionTest, AddsInvalidateNoEarlierPointer)
{
    SurfelCollection c;
    std::vector<SurfelInterface*> pointers;
    // Enough to cross several chunks; ASan reports any pointer that went stale.
    const int n = 3 * int(SurfelCollection::chunkCapacity) + 17;
    // Fills three chunks and puts 17 surfels in a fourth. The pointers are read only after the
    // last add, when any move of the storage would show.
    for (int i = 0; i < n; ++i)
        pointers.push_back(c.addSurfel(surfelAt(float(i)), false));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(pointers[i]->getPosition().x, float(i));
}

TEST(SurfelCollectionTest, RemovalDuringAWalkLeavesTheCursorOnTheNext)
{
    SurfelCollection c;
    for (int i = 0; i < 10; ++i)
        c.addSurfel(surfelAt(float(i)), false);
    const std::uint64_t before = c.getRevision();

    // Remove every odd surfel while walking, as the zombie hiding walk does.
    SurfelInterface* s = c.getFirstSurfel();
    while (s) {
        // After a removal the cursor is already on the next surfel, so the walk reads it with
        // getCurrentSurfel. Calling getNextSurfel there would skip one: removing 1 puts the cursor
        // on 2, and the step would go to 3.
        if (int(s->getPosition().x) % 2 == 1) {
            c.removeCurrentSurfel();
            s = c.getCurrentSurfel();
        } else {
            s = c.getNextSurfel();
        }
    }
    EXPECT_EQ(c.getNofSurfels(), 5u);
    EXPECT_EQ(positionsInOrder(c), (std::vector<float>{0, 2, 4, 6, 8}));
    EXPECT_NE(c.getRevision(), before);

    // Removing the last surfel leaves the cursor at the end.
    SurfelInterface* last = c.getFirstSurfel();
    // Ends with last on the final surfel, x = 8, and the cursor past it on null.
    while (c.getNextSurfel())
        last = c.getCurrentSurfel();
    // The cursor only moves forward, so reaching the last surfel again takes a new walk from the
    // start.
    c.getFirstSurfel();
    while (c.getCurrentSurfel() != last)
        c.getNextSurfel();
    c.removeCurrentSurfel();
    EXPECT_EQ(c.getCurrentSurfel(), nullptr);
    EXPECT_EQ(positionsInOrder(c), (std::vector<float>{0, 2, 4, 6}));
}

TEST(SurfelCollectionTest, EmptiedChunksAreReleasedAndAddsCarryOn)
{
    SurfelCollection c;
    const int n = 2 * int(SurfelCollection::chunkCapacity);
    for (int i = 0; i < n; ++i)
        c.addSurfel(surfelAt(float(i)), false);
    // Remove the second chunk's surfels: its storage goes, the first chunk's surfels stay.
    SurfelInterface* s = c.getFirstSurfel();
    while (s) {
        // x equals the order of adding, so this picks exactly the surfels after the first full
        // chunk.
        if (s->getPosition().x >= float(SurfelCollection::chunkCapacity)) {
            c.removeCurrentSurfel();
            s = c.getCurrentSurfel();
        } else {
            s = c.getNextSurfel();
        }
    }
    EXPECT_EQ(c.getNofSurfels(), std::size_t(SurfelCollection::chunkCapacity));
    // A released chunk can still be asked for by its index and reports size 0, so a loop over the
    // chunks needs no special case.
    EXPECT_EQ(c.getChunk(1).size, 0u) << "the emptied chunk is released";
    SurfelInterface* added = c.addSurfel(surfelAt(-1.0f), false);
    EXPECT_EQ(positionsInOrder(c).back(), -1.0f);
    EXPECT_EQ(c.getNofSurfels(), std::size_t(SurfelCollection::chunkCapacity) + 1);
    EXPECT_EQ(added->getPosition().x, -1.0f);

    std::size_t live = 0;
    for (std::size_t i = 0; i < c.getNofChunks(); ++i) {
        const SurfelCollection::Chunk chunk = c.getChunk(i);
        // size counts slots, and live tells which of them hold a surfel. Code that reads chunks
        // directly has to test live for each slot.
        for (std::uint32_t j = 0; j < chunk.size; ++j)
            live += chunk.live[j] ? 1 : 0;
    }
    EXPECT_EQ(live, c.getNofSurfels()) << "the chunk view sees exactly the live surfels";
}

// Many at once, as the readers add them, against one by one: the same order, and surfels that
// belong to their chunks (removal finds them, a walk reaches them), whatever the collection held.
TEST(SurfelCollectionTest, AddingManyAtOnceIsAddingThemOneByOne)
{
    const std::uint32_t capacity = SurfelCollection::chunkCapacity;
    // The starting states differ in where the first new surfel goes: into an empty collection,
    // into a partly filled chunk, just after a full one, or after a last chunk that was released.
    const struct
    {
        const char* before;
        std::uint32_t nOfSurfels;
        bool removeTheLast;
    } cases[] = {{"nothing", 0, false}, {"part of a chunk", 100, false}, {"one full chunk", capacity, false},
                 {"a last chunk emptied", capacity + 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        SurfelCollection many, single;
        // Both collections get the same history. The earlier surfels have x = -1, -2 and so on,
        // which keeps them apart from the new ones that start at 0.
        for (SurfelCollection* collection : {&many, &single}) {
            for (std::uint32_t i = 0; i < c.nOfSurfels; ++i)
                collection->addSurfel(surfelAt(-1.0f - float(i)), false);
            // The surfels past the first chunk: removing them releases the last chunk.
            for (SurfelInterface* s = collection->getFirstSurfel(); s && c.removeTheLast;) {
                // Surfel i has x = -1 - i, so this holds for i >= capacity, the 5 surfels in the
                // second chunk.
                if (s->getPosition().x <= -1.0f - float(capacity))
                    collection->removeCurrentSurfel();
                else
                    collection->getNextSurfel();
                // Both branches have moved the cursor to the next surfel, so one read serves both.
                s = collection->getCurrentSurfel();
            }
        }
        const std::size_t n = 3 * capacity + 17;
        // The callback fills a run of count surfels in place, and first is the number of the run's
        // first surfel among the n new ones. More than one chunk is needed, so the x value must
        // come from first + j and not from j alone.
        many.addSurfels(n, [](std::size_t first, SurfelInterface* surfels, std::uint32_t count) {
            for (std::uint32_t j = 0; j < count; ++j)
                surfels[j].copyAttributesFrom(surfelAt(float(first + j)));
        });
        for (std::size_t i = 0; i < n; ++i)
            single.addSurfel(surfelAt(float(i)), false);
        EXPECT_EQ(many.getNofSurfels(), single.getNofSurfels());
        EXPECT_EQ(positionsInOrder(many), positionsInOrder(single));
        // Equal positions alone would not show that a surfel added in bulk is known to its
        // collection, so ownership is checked for each one, and removal by pointer after that.
        for (SurfelInterface* s = many.getFirstSurfel(); s; s = many.getNextSurfel())
            ASSERT_TRUE(many.owns(s));
        many.removeSurfel(many.getFirstSurfel());
        EXPECT_EQ(many.getNofSurfels(), single.getNofSurfels() - 1);
    }
}

TEST(SurfelCollectionTest, RevisionsAreUniqueAcrossCollections)
{
    // The first collection is gone before the second is made, and both have the same history. The
    // second may even get the same address, so only the revision can tell a cached result for the
    // old one from the new.
    std::uint64_t oldRevision;
    {
        SurfelCollection old;
        old.addSurfel(surfelAt(0), false);
        oldRevision = old.getRevision();
    }
    SurfelCollection fresh;
    fresh.addSurfel(surfelAt(0), false);
    EXPECT_NE(fresh.getRevision(), oldRevision);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SurfelCollectionDeathTest, UsingARemovedSurfelIsReported)
{
    // The block runs in a child process, whose error output must contain the text at the end. The
    // second surfel keeps the chunk alive, so the memory is poisoned but not freed, and the
    // volatile variable keeps the read from being optimised away.
    EXPECT_DEATH(
        {
            SurfelCollection c;
            c.addSurfel(surfelAt(0), false);
            c.addSurfel(surfelAt(1), false);
            SurfelInterface* removed = c.getFirstSurfel();
            c.removeCurrentSurfel();
            volatile float x = removed->getPosition().x;
            (void)x;
        },
        "use-after-poison");
}
#endif
