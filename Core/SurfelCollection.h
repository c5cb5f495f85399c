#pragma once

#include "SurfelInterface.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The surfels of one object, in insertion order. A surfel's address never changes while it is in the
// collection: surfels live in fixed-size chunks that are never moved, and adding a surfel
// invalidates no other. Removal is O(1) and frees the surfel's slot for good (slots are never
// reused), so a stale pointer never silently aliases a newer surfel; under AddressSanitizer a
// removed slot is poisoned and any use of it is reported. The order is the order of the chunks'
// slots: new surfels go at the end.
class SurfelCollection
{
public:
    SurfelCollection();
    ~SurfelCollection();
    SurfelCollection(const SurfelCollection&) = delete;
    SurfelCollection& operator=(const SurfelCollection&) = delete;

    // Appends a copy of model and returns it. notify asks the additions' listener (the scene, which
    // reports a geometry change) to hear of it.
    SurfelInterface* addSurfel(const SurfelInterface* model, bool notify = true);
    SurfelInterface* addSurfel(const SurfelInterface& model, bool notify = true) { return addSurfel(&model, notify); }
    // Appends n surfels at once, as n calls of addSurfel(model, false) would, for readers of large
    // models: fill(first, surfels, count) sets the attributes of surfels first .. first + count - 1
    // (with copyAttributesFrom), several chunks at once on several threads. None may be a zombie.
    using Fill = std::function<void(std::size_t first, SurfelInterface* surfels, std::uint32_t count)>;
    void addSurfels(std::size_t n, const Fill& fill);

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
    // The zombies among them: surfels that came in carrying the zombie flag and have not gone, the
    // editor's display beside the model's own.
    std::size_t getNofZombies() const { return std::min(nOfZombies, nOfSurfels); }
    bool isEmpty() const { return nOfSurfels == 0; }
    void reserve(std::size_t n);

    // Changes whenever surfels are added or removed. Values are unique across all collections of
    // the process, so a cache keyed by it cannot mistake a new collection for an old one.
    std::uint64_t getRevision() const { return revision; }

    // Cursor-free walk in collection order, for readers that must not disturb the cursor.
    class ConstIterator
    {
    public:
        ConstIterator(const SurfelCollection* collection, std::size_t chunk, std::uint32_t slot);
        const SurfelInterface& operator*() const { return *surfel; }
        const SurfelInterface* operator->() const { return surfel; }
        ConstIterator& operator++();
        bool operator!=(const ConstIterator& o) const { return surfel != o.surfel; }
        bool operator==(const ConstIterator& o) const { return surfel == o.surfel; }

    private:
        const SurfelCollection* collection;
        std::size_t chunk;
        std::uint32_t slot;
        const SurfelInterface* surfel;
    };
    // Calls f(SurfelInterface&) on every surfel in order, without touching the cursor. f must not
    // add or remove surfels.
    template <class F>
    void forEachSurfel(F&& f)
    {
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const Chunk chunk = getChunk(c);
            for (std::uint32_t i = 0; i < chunk.size; ++i)
                if (chunk.live[i])
                    f(const_cast<SurfelInterface&>(chunk.surfels[i]));
        }
    }

    ConstIterator begin() const { return ConstIterator(this, 0, 0); }
    ConstIterator end() const { return ConstIterator(this, chunks.size(), 0); }

    // Raw storage for data-parallel readers (renderers): chunk i holds `size` slots, of which those
    // with live[j] != 0 are surfels of the collection, in collection order. A released chunk has
    // size 0.
    struct Chunk
    {
        const SurfelInterface* surfels = nullptr;
        const std::uint8_t* live = nullptr;
        std::uint32_t size = 0;
    };
    std::size_t getNofChunks() const { return chunks.size(); }
    // The memory the surfels' storage takes, dead slots included.
    std::size_t getStorageBytes() const;
    Chunk getChunk(std::size_t index) const;

    static constexpr std::uint32_t chunkCapacity = 4096;

    // The edit history's view. While a recorder is set, every change to a recorded collection is
    // announced before it is made, once per chunk and step: the recorder saves the chunk's state
    // then. Zombies and the display flags are the editor's view, not the model, so they are neither
    // announced nor restored. Announcements may come from several threads at once.
    class ChangeRecorder
    {
    public:
        virtual ~ChangeRecorder() = default;
        virtual void chunkWillChange(SurfelCollection& collection, std::size_t chunk) = 0;
    };
    // Who hears of surfels added with notify; the scene sets itself as it is made.
    using AdditionListener = void (*)();
    static void setAdditionListener(AdditionListener listener) { additionListener = listener; }

    // The current recorder and its step; 0 stops recording. Set by the history only.
    static void setRecorder(ChangeRecorder* recorder, std::uint64_t step);
    static bool isRecording() { return recordingStep.load(std::memory_order_relaxed) != 0; }
    // Only the collections of objects in the scene are recorded.
    void setRecorded(bool on) { recorded = on; }
    bool isRecorded() const { return recorded; }

    // What the scene's setters call before they change surfel's model attributes, and before
    // changing every surfel.
    void willChange(const SurfelInterface* surfel)
    {
        if (recordingStep.load(std::memory_order_relaxed) != 0 && recorded)
            announce(surfel->chunkIndex);
    }
    void willChangeAll();
    // willChange for a pass that changes many surfels in collection order: lastChunk remembers
    // the chunk announced before (start it at noChunk), and a surfel of the same chunk does not
    // announce it again.
    void willChange(const SurfelInterface* surfel, std::uint32_t& lastChunk)
    {
        if (recordingStep.load(std::memory_order_relaxed) != 0 && recorded && surfel->chunkIndex != lastChunk) {
            lastChunk = surfel->chunkIndex;
            announce(lastChunk);
        }
    }
    static constexpr std::uint32_t noChunk = ~std::uint32_t(0);
    // Whether surfel, a live surfel of some collection, is one of this collection's.
    bool owns(const SurfelInterface* surfel) const;

    // One chunk's contents as the history keeps them: the live slots' surfels and the live mask,
    // in a buffer that returns to a pool when the state goes (steps come and go by the dozen).
    // Holding it keeps the chunk's storage, so that its surfels can come back at their addresses.
    struct Storage;
    struct SavedSlots;
    struct SavedSlotsRelease
    {
        void operator()(SavedSlots* buffer) const;
    };
    struct ChunkState
    {
        std::size_t index = 0;
        std::shared_ptr<Storage> storage;
        std::unique_ptr<SavedSlots, SavedSlotsRelease> copy;
        std::uint32_t used = 0;
        std::size_t bytes() const;
    };
    ChunkState saveChunk(std::size_t index) const;
    // Exchanges the chunks' model contents with the states, which then hold what the chunks held;
    // the chunks are distinct and done in parallel. The display stays as it is now: zombies keep
    // their slots, surfels keep their display flags, and a zombie in a state does not come back.
    void swapChunks(const std::vector<ChunkState*>& states);

private:
    SurfelInterface* allocateSlot(bool announced);
    void releaseSlot(SurfelInterface* surfel);
    void announce(std::size_t chunk);
    // The first live slot at or after (chunk, slot), or null.
    SurfelInterface* findLive(std::size_t& chunk, std::uint32_t& slot) const;
    void touch();
    // The part of swapChunks for one chunk; returns the change in the number of live surfels.
    static std::ptrdiff_t swapContents(Storage& storage, ChunkState& state);
    static bool swapWholeChunk(Storage& storage, SavedSlots& saved, std::uint32_t used);

    static std::atomic<std::uint64_t> recordingStep;
    static ChangeRecorder* recorder;
    static AdditionListener additionListener;

    std::vector<std::shared_ptr<Storage>> chunks;
    SurfelInterface* current = nullptr;
    std::size_t currentChunk = 0;
    std::uint32_t currentSlot = 0;
    std::size_t nOfSurfels = 0;
    std::size_t nOfZombies = 0;
    std::uint64_t revision = 0;
    bool recorded = false;
};
