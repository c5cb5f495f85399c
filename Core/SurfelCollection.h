#pragma once

#include "SurfelInterface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The surfels of one object, in insertion order. A surfel's address never changes while it is in the
// collection: surfels live in fixed-size chunks that are never moved, and adding a surfel
// invalidates no other. Removal is O(1) and frees the surfel's slot for good (a fully emptied chunk
// is released), so a stale pointer never silently aliases a newer surfel; under AddressSanitizer a
// removed slot is poisoned and any use of it is reported.
class SurfelCollection
{
public:
    SurfelCollection();
    ~SurfelCollection();
    SurfelCollection(const SurfelCollection&) = delete;
    SurfelCollection& operator=(const SurfelCollection&) = delete;

    // Appends a copy of model and returns it; its links to other surfels are not copied.
    // notify asks the scene to report a geometry change.
    SurfelInterface* addSurfel(const SurfelInterface* model, bool notify = true);
    SurfelInterface* addSurfel(const SurfelInterface& model, bool notify = true) { return addSurfel(&model, notify); }

    // The cursor: getFirstSurfel puts it on the first surfel, getNextSurfel moves it on; both return
    // the surfel it then stands on, null past the end.
    SurfelInterface* getFirstSurfel();
    SurfelInterface* getNextSurfel();
    SurfelInterface* getCurrentSurfel() const { return current; }

    // Frees the current surfel and leaves the cursor on the one after it (null at the end).
    void removeCurrentSurfel();
    // Frees surfel, which must be in this collection; a cursor on it moves to the next surfel.
    void removeSurfel(SurfelInterface* surfel);
    void clear();

    std::size_t getNofSurfels() const { return nOfSurfels; }
    bool isEmpty() const { return nOfSurfels == 0; }
    void reserve(std::size_t n);

    // Changes whenever surfels are added or removed. Values are unique across all collections of
    // the process, so a cache keyed by it cannot mistake a new collection for an old one.
    std::uint64_t getRevision() const { return revision; }

    // Cursor-free walk in collection order, for readers that must not disturb the cursor.
    class ConstIterator
    {
    public:
        explicit ConstIterator(const SurfelInterface* s) : surfel(s) {}
        const SurfelInterface& operator*() const { return *surfel; }
        const SurfelInterface* operator->() const { return surfel; }
        ConstIterator& operator++()
        {
            surfel = surfel->next;
            return *this;
        }
        bool operator!=(const ConstIterator& o) const { return surfel != o.surfel; }
        bool operator==(const ConstIterator& o) const { return surfel == o.surfel; }

    private:
        const SurfelInterface* surfel;
    };
    // Calls f(SurfelInterface&) on every surfel in order, without touching the cursor. f must not
    // add or remove surfels.
    template <class F>
    void forEachSurfel(F&& f)
    {
        for (SurfelInterface* s = head; s; s = s->next)
            f(*s);
    }

    ConstIterator begin() const { return ConstIterator(head); }
    ConstIterator end() const { return ConstIterator(nullptr); }

    // Raw storage for data-parallel readers (renderers): chunk i holds `size` slots, of which those
    // with live[j] != 0 are surfels of the collection. Storage order is insertion order for surfels
    // added since the last clear. A released chunk has size 0.
    struct Chunk
    {
        const SurfelInterface* surfels = nullptr;
        const std::uint8_t* live = nullptr;
        std::uint32_t size = 0;
    };
    std::size_t getNofChunks() const { return chunks.size(); }
    Chunk getChunk(std::size_t index) const;

    static constexpr std::uint32_t chunkCapacity = 4096;

private:
    struct Storage;

    SurfelInterface* allocateSlot();
    void releaseSlot(SurfelInterface* surfel);
    void unlink(SurfelInterface* surfel);
    void touch();

    std::vector<std::unique_ptr<Storage>> chunks;
    SurfelInterface* head = nullptr;
    SurfelInterface* tail = nullptr;
    SurfelInterface* current = nullptr;
    std::size_t nOfSurfels = 0;
    std::uint64_t revision = 0;
};
