#include "SurfelCollection.h"

#include "ChunkCells.h"

// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/parallel_for.h>


#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON_SLOT(p) ASAN_POISON_MEMORY_REGION((p), sizeof(SurfelInterface))
#define UNPOISON_SLOT(p) ASAN_UNPOISON_MEMORY_REGION((p), sizeof(SurfelInterface))
#define UNPOISON_SLOTS(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n) * sizeof(SurfelInterface))
#else
#define POISON_SLOT(p) ((void)(p))
#define UNPOISON_SLOT(p) ((void)(p))
#define UNPOISON_SLOTS(p, n) ((void)(p), (void)(n))
#endif

namespace {

std::uint64_t nextRevision()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// A step's announcement of a chunk is in progress while its mark carries this bit.
constexpr std::uint64_t announcing = std::uint64_t(1) << 63;

bool isZombie(const SurfelInterface& s)
{
    return s.isFlagOn(SurfelInterface::ZOMBIE);
}

// The saved state is written and exchanged in blocks of this many slots (under 4 KB).
constexpr std::uint32_t slotsPerBlock = 64;

// Copies bytes to target, 16-byte aligned, past the caches where the processor can: a saved copy
// is not read again before an undo, and the step that saved it is about to work on the source.
[[maybe_unused]] void copyAroundTheCaches(void* target, const void* source, std::size_t bytes)
{
#if defined(__SSE2__)
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    std::memcpy(to + i, from + i, bytes - i);
#else
    std::memcpy(target, source, bytes);
#endif
}

// Exchanges the bytes of count slots, 64 at a time: both sides are read before either is
// written, so that the two streams from memory run at once.
void exchangeSlots(SurfelInterface* first, SurfelInterface* second, std::uint32_t count)
{
    auto* a = reinterpret_cast<unsigned char*>(first);
    auto* b = reinterpret_cast<unsigned char*>(second);
    const std::size_t bytes = std::size_t(count) * sizeof(SurfelInterface);
    constexpr std::size_t line = 64;
    std::size_t i = 0;
    for (; i + line <= bytes; i += line) {
        unsigned char fromA[line];
        unsigned char fromB[line];
        std::memcpy(fromA, a + i, line);
        std::memcpy(fromB, b + i, line);
        std::memcpy(a + i, fromB, line);
        std::memcpy(b + i, fromA, line);
    }
    for (; i < bytes; ++i)
        std::swap(a[i], b[i]);
}

} // namespace

namespace {

static_assert(std::is_trivially_destructible_v<SurfelInterface> && ChunkCells::slotsPerChunk == SurfelCollection::chunkCapacity);

SurfelInterface* newCells()
{
    auto* cells = static_cast<SurfelInterface*>(ChunkCells::allocate());
    std::uninitialized_default_construct_n(cells, SurfelCollection::chunkCapacity);
    return cells;
}

struct CellsRelease
{
    void operator()(SurfelInterface* cells) const { ChunkCells::release(cells); }
};

} // namespace

struct SurfelCollection::Storage
{
    Storage() : cells(newCells()), live(new std::uint8_t[chunkCapacity]()) {}
    ~Storage() { UNPOISON_SLOTS(cells.get(), chunkCapacity); }

    std::unique_ptr<SurfelInterface[], CellsRelease> cells;
    std::unique_ptr<std::uint8_t[]> live;
    std::uint32_t used = 0;
    std::uint32_t liveCount = 0;
    // The step that last announced this chunk, so that each step announces it once.
    std::atomic<std::uint64_t> announcedIn{0};
};

std::atomic<std::uint64_t> SurfelCollection::recordingStep{0};

std::size_t SurfelCollection::getStorageBytes() const
{
    return chunks.size() * (sizeof(Storage) + chunkCapacity * (sizeof(SurfelInterface) + sizeof(std::uint8_t)));
}
SurfelCollection::ChangeRecorder* SurfelCollection::recorder = nullptr;
SurfelCollection::AdditionListener SurfelCollection::additionListener = nullptr;

SurfelCollection::SurfelCollection() : revision(nextRevision()) {}

SurfelCollection::~SurfelCollection() = default;

void SurfelCollection::setRecorder(ChangeRecorder* newRecorder, std::uint64_t step)
{
    recorder = newRecorder;
    recordingStep.store(newRecorder ? step : 0, std::memory_order_release);
}

void SurfelCollection::touch()
{
    revision = nextRevision();
}

// The first thread to touch a chunk in a step has the recorder save it; any other thread that
// touches it meanwhile waits until the saved state is complete, so that it holds no change.
void SurfelCollection::announce(std::size_t chunk)
{
    Storage* storage = chunks[chunk].get();
    const std::uint64_t step = recordingStep.load(std::memory_order_acquire);
    if (!storage || step == 0)
        return;
    std::uint64_t seen = storage->announcedIn.load(std::memory_order_acquire);
    while (seen != step) {
        if (seen == (step | announcing)) {
            std::this_thread::yield();
            seen = storage->announcedIn.load(std::memory_order_acquire);
        } else if (storage->announcedIn.compare_exchange_weak(seen, step | announcing, std::memory_order_acq_rel)) {
            recorder->chunkWillChange(*this, chunk);
            storage->announcedIn.store(step, std::memory_order_release);
            return;
        }
    }
}

void SurfelCollection::willChangeAll()
{
    if (recordingStep.load(std::memory_order_relaxed) == 0 || !recorded)
        return;
    tbb::parallel_for(std::size_t(0), chunks.size(), [this](std::size_t c) { announce(c); });
}

// The slot after the last one ever used; the chunk it lies in is announced first, a new chunk
// while it is still empty, as it was before the step. A zombie's slot is not announced.
SurfelInterface* SurfelCollection::allocateSlot(bool announced)
{
    if (chunks.empty() || !chunks.back() || chunks.back()->used == chunkCapacity)
        chunks.push_back(std::make_shared<Storage>());
    const std::size_t chunk = chunks.size() - 1;
    if (announced && recordingStep.load(std::memory_order_relaxed) != 0 && recorded)
        announce(chunk);
    Storage& storage = *chunks.back();
    const std::uint32_t index = storage.used++;
    storage.live[index] = 1;
    ++storage.liveCount;
    SurfelInterface* slot = &storage.cells[index];
    slot->chunkIndex = static_cast<std::uint32_t>(chunk);
    return slot;
}

void SurfelCollection::releaseSlot(SurfelInterface* surfel)
{
    const std::uint32_t chunkIndex = surfel->chunkIndex;
    Storage& storage = *chunks[chunkIndex];
    storage.live[surfel - storage.cells.get()] = 0;
    POISON_SLOT(surfel);
    // An emptied chunk goes, unless the history keeps it to bring its surfels back.
    if (--storage.liveCount == 0)
        chunks[chunkIndex].reset();
}

SurfelInterface* SurfelCollection::addSurfel(const SurfelInterface* model, bool notify)
{
    // A zombie is the editor's display: the history neither keeps nor restores it.
    const bool zombie = model && isZombie(*model);
    SurfelInterface* surfel = allocateSlot(!zombie);
    if (model)
        surfel->copyAttributesFrom(*model);
    ++nOfSurfels;
    nOfZombies += zombie ? 1 : 0;
    touch();
    if (notify && additionListener)
        additionListener();
    return surfel;
}

void SurfelCollection::addSurfels(std::size_t n, const Fill& fill)
{
    if (n == 0)
        return;
    // The rest of the last chunk first, then new chunks: each a stretch of its own.
    struct Stretch
    {
        std::size_t chunk;
        std::uint32_t from;
        std::uint32_t count;
        std::size_t first;
    };
    std::vector<Stretch> stretches;
    std::size_t planned = 0;
    if (!chunks.empty() && chunks.back() && chunks.back()->used < chunkCapacity) {
        const std::uint32_t count = std::uint32_t(std::min<std::size_t>(chunkCapacity - chunks.back()->used, n));
        stretches.push_back(Stretch{chunks.size() - 1, chunks.back()->used, count, 0});
        planned = count;
    }
    for (std::size_t chunk = chunks.size(); planned < n; ++chunk) {
        const std::uint32_t count = std::uint32_t(std::min<std::size_t>(chunkCapacity, n - planned));
        stretches.push_back(Stretch{chunk, 0, count, planned});
        planned += count;
    }
    chunks.resize(stretches.back().chunk + 1);
    const bool announced = recordingStep.load(std::memory_order_relaxed) != 0 && recorded;
    tbb::parallel_for(std::size_t(0), stretches.size(), [&](std::size_t s) {
        const Stretch& stretch = stretches[s];
        if (!chunks[stretch.chunk])
            chunks[stretch.chunk] = std::make_shared<Storage>();
        if (announced)
            announce(stretch.chunk);
        Storage& storage = *chunks[stretch.chunk];
        SurfelInterface* surfels = storage.cells.get() + stretch.from;
        fill(stretch.first, surfels, stretch.count);
        for (std::uint32_t i = 0; i < stretch.count; ++i) {
            surfels[i].chunkIndex = std::uint32_t(stretch.chunk);
            storage.live[stretch.from + i] = 1;
        }
        storage.used += stretch.count;
        storage.liveCount += stretch.count;
    });
    nOfSurfels += n;
    touch();
}

SurfelInterface* SurfelCollection::findLive(std::size_t& chunk, std::uint32_t& slot) const
{
    for (; chunk < chunks.size(); ++chunk, slot = 0) {
        const Storage* storage = chunks[chunk].get();
        if (!storage)
            continue;
        for (; slot < storage->used; ++slot)
            if (storage->live[slot])
                return &storage->cells[slot];
    }
    return nullptr;
}

SurfelInterface* SurfelCollection::getFirstSurfel()
{
    currentChunk = 0;
    currentSlot = 0;
    current = findLive(currentChunk, currentSlot);
    return current;
}

SurfelInterface* SurfelCollection::getNextSurfel()
{
    if (!current)
        return nullptr;
    ++currentSlot;
    current = findLive(currentChunk, currentSlot);
    return current;
}

void SurfelCollection::removeCurrentSurfel()
{
    if (current)
        removeSurfel(current);
}

void SurfelCollection::removeSurfel(SurfelInterface* surfel)
{
    if (!surfel)
        return;
    if (isZombie(*surfel))
        nOfZombies -= nOfZombies > 0 ? 1 : 0;
    else
        willChange(surfel);
    if (surfel == current) {
        ++currentSlot;
        releaseSlot(surfel);
        current = findLive(currentChunk, currentSlot);
    } else {
        releaseSlot(surfel);
    }
    --nOfSurfels;
    touch();
}

void SurfelCollection::clear()
{
    willChangeAll();
    for (std::size_t c = 0; c < chunks.size(); ++c)
        if (Storage* storage = chunks[c].get())
            for (std::uint32_t i = 0; i < storage->used; ++i)
                if (storage->live[i]) {
                    storage->live[i] = 0;
                    POISON_SLOT(&storage->cells[i]);
                }
    chunks.clear();
    current = nullptr;
    nOfSurfels = 0;
    nOfZombies = 0;
    touch();
}

void SurfelCollection::reserve(std::size_t n)
{
    chunks.reserve(chunks.size() + n / chunkCapacity + 1);
}

SurfelCollection::Chunk SurfelCollection::getChunk(std::size_t index) const
{
    const Storage* storage = chunks[index].get();
    if (!storage)
        return Chunk{};
    return Chunk{storage->cells.get(), storage->live.get(), storage->used};
}

bool SurfelCollection::owns(const SurfelInterface* surfel) const
{
    // The chunk index is only a guess until the address confirms it.
    const std::uint32_t index = surfel->chunkIndex;
    if (index >= chunks.size() || !chunks[index])
        return false;
    const SurfelInterface* first = chunks[index]->cells.get();
    return surfel >= first && surfel < first + chunkCapacity;
}

SurfelCollection::ConstIterator::ConstIterator(const SurfelCollection* collection, std::size_t chunk,
                                               std::uint32_t slot)
    : collection(collection), chunk(chunk), slot(slot), surfel(collection->findLive(this->chunk, this->slot))
{
}

SurfelCollection::ConstIterator& SurfelCollection::ConstIterator::operator++()
{
    ++slot;
    surfel = collection->findLive(chunk, slot);
    return *this;
}

// Saved slots, one chunk's worth, recycled: steps are made and dropped all the time, and fresh
// pages for every one would cost more than copying the surfels.
struct SurfelCollection::SavedSlots
{
    SurfelInterface cells[chunkCapacity];
    std::uint8_t live[chunkCapacity];
};

namespace {

class SavedSlotsPool
{
public:
    static SavedSlotsPool& instance()
    {
        static SavedSlotsPool* pool = new SavedSlotsPool();
        return *pool;
    }

    void* acquire()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!free.empty()) {
                void* buffer = free.back();
                free.pop_back();
                return buffer;
            }
        }
        return ::operator new(sizeof(SurfelCollection::SavedSlots));
    }

    void release(void* buffer)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (free.size() < maximumKept) {
                free.push_back(buffer);
                return;
            }
        }
        ::operator delete(buffer);
    }

private:
    // About 64 MB of buffers: enough for steps over a quarter of a million surfels to recycle.
    static constexpr std::size_t maximumKept = 256;
    std::mutex mutex;
    std::vector<void*> free;
};

} // namespace

void SurfelCollection::SavedSlotsRelease::operator()(SavedSlots* buffer) const
{
    SavedSlotsPool::instance().release(buffer);
}

std::size_t SurfelCollection::ChunkState::bytes() const
{
    return sizeof(ChunkState) + (copy ? sizeof(SavedSlots) : 0);
}

// The saved slots are written in full, dead ones included (as not live), so that none holds what
// an earlier use of the buffer left.
SurfelCollection::ChunkState SurfelCollection::saveChunk(std::size_t index) const
{
    ChunkState state;
    state.index = index;
    state.storage = chunks[index];
    if (!state.storage)
        return state;
    const Storage& storage = *state.storage;
    state.copy.reset(static_cast<SavedSlots*>(SavedSlotsPool::instance().acquire()));
    SavedSlots& saved = *state.copy;
    state.used = storage.used;
    // Block by block, so that each block's flags are read while it is still in the first-level
    // cache.
    for (std::uint32_t first = 0; first < storage.used; first += slotsPerBlock) {
        const std::uint32_t last = std::min(first + slotsPerBlock, storage.used);
#if defined(__SANITIZE_ADDRESS__)
        // Removed slots are poisoned: copy the live ones only.
        for (std::uint32_t i = first; i < last; ++i)
            if (storage.live[i])
                std::memcpy(static_cast<void*>(&saved.cells[i]), &storage.cells[i], sizeof(SurfelInterface));
#else
        copyAroundTheCaches(&saved.cells[first], &storage.cells[first], (last - first) * sizeof(SurfelInterface));
#endif
        for (std::uint32_t i = first; i < last; ++i)
            saved.live[i] = storage.live[i] && !isZombie(storage.cells[i]) ? 1 : 0;
    }
    std::memset(saved.live + storage.used, 0, chunkCapacity - storage.used);
#if defined(__SSE2__)
    _mm_sfence();
#endif
    return state;
}

void SurfelCollection::swapChunks(const std::vector<ChunkState*>& states)
{
    // Storages the history kept come back at their places first; the contents then in parallel.
    for (ChunkState* state : states) {
        if (!state->storage)
            continue;
        if (state->index >= chunks.size())
            chunks.resize(state->index + 1);
        if (!chunks[state->index])
            chunks[state->index] = state->storage;
    }
    std::atomic<std::ptrdiff_t> change{0};
    tbb::parallel_for(std::size_t(0), states.size(), [&](std::size_t k) {
        ChunkState& state = *states[k];
        if (state.storage)
            change += swapContents(*chunks[state.index], state);
    });
    nOfSurfels = std::size_t(std::ptrdiff_t(nOfSurfels) + change.load());
    for (ChunkState* state : states)
        if (state->storage && chunks[state->index] && chunks[state->index]->liveCount == 0)
            chunks[state->index].reset();
    current = nullptr;
    touch();
}

// The common case, a step that changed surfels but added, removed and showed none: the same slots
// live on both sides. Slots are never reused and a saved state holds no zombie, so a slot live on
// both sides is the same surfel, no zombie. Then the slots are exchanged in blocks and the display
// flags put back. False, with nothing done, in any other case.
bool SurfelCollection::swapWholeChunk(Storage& storage, SavedSlots& saved, std::uint32_t used)
{
    if (used != storage.used || std::memcmp(storage.live.get(), saved.live, used) != 0)
        return false;
#if defined(__SANITIZE_ADDRESS__)
    // Removed slots are poisoned: the slow path copies the live ones only.
    if (storage.liveCount != used)
        return false;
#endif
    // Block by block, so that the display flags go back while the block is still in the
    // first-level cache.
    for (std::uint32_t first = 0; first < used; first += slotsPerBlock) {
        const std::uint32_t count = std::min(slotsPerBlock, used - first);
        SurfelInterface* present = &storage.cells[first];
        SurfelInterface* kept = &saved.cells[first];
        exchangeSlots(present, kept, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t display = kept[i].getFlags() & SurfelInterface::displayFlags;
            present[i].setFlags((present[i].getFlags() & ~SurfelInterface::displayFlags) | display);
        }
    }
    return true;
}

std::ptrdiff_t SurfelCollection::swapContents(Storage& storage, ChunkState& state)
{
    if (!state.copy) {
        state.copy.reset(static_cast<SavedSlots*>(SavedSlotsPool::instance().acquire()));
        std::memset(state.copy->live, 0, chunkCapacity);
    }
    SavedSlots& saved = *state.copy;
    const std::uint32_t index = std::uint32_t(state.index);
    const std::uint32_t used = std::max(storage.used, state.used);
    if (swapWholeChunk(storage, saved, used))
        return 0;
    std::ptrdiff_t change = 0;
    for (std::uint32_t i = 0; i < used; ++i) {
        SurfelInterface& cell = storage.cells[i];
        const bool live = storage.live[i] != 0;
        // Zombies are the display: one shown now stays, one kept in state does not come back.
        if (live && isZombie(cell))
            continue;
        const bool comesBack = saved.live[i] != 0 && !isZombie(saved.cells[i]);
        if (live && comesBack) {
            const std::uint32_t display = cell.getFlags() & SurfelInterface::displayFlags;
            std::swap(cell, saved.cells[i]);
            cell.setFlags((cell.getFlags() & ~SurfelInterface::displayFlags) | display);
            continue;
        }
        if (comesBack) {
            UNPOISON_SLOT(&cell);
            std::memcpy(static_cast<void*>(&cell), &saved.cells[i], sizeof(SurfelInterface));
            cell.setFlags(cell.getFlags() & ~SurfelInterface::displayFlags);
            cell.chunkIndex = index;
            storage.live[i] = 1;
            saved.live[i] = 0;
            ++storage.liveCount;
            ++change;
        } else if (live) {
            std::memcpy(static_cast<void*>(&saved.cells[i]), &cell, sizeof(SurfelInterface));
            POISON_SLOT(&cell);
            storage.live[i] = 0;
            saved.live[i] = 1;
            --storage.liveCount;
            --change;
        }
    }
    storage.used = state.used = used;
    return change;
}
