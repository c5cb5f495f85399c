#include "SurfelCollection.h"

#include "Scene.h"

#include <algorithm>
#include <thread>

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

} // namespace

struct SurfelCollection::Storage
{
    Storage() : cells(new SurfelInterface[chunkCapacity]), live(new std::uint8_t[chunkCapacity]()) {}
    ~Storage() { UNPOISON_SLOTS(cells.get(), chunkCapacity); }

    std::unique_ptr<SurfelInterface[]> cells;
    std::unique_ptr<std::uint8_t[]> live;
    std::uint32_t used = 0;
    std::uint32_t liveCount = 0;
    // The step that last announced this chunk, so that each step announces it once.
    std::atomic<std::uint64_t> announcedIn{0};
};

std::atomic<std::uint64_t> SurfelCollection::recordingStep{0};
SurfelCollection::ChangeRecorder* SurfelCollection::recorder = nullptr;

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
    for (std::size_t c = 0; c < chunks.size(); ++c)
        announce(c);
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
    SurfelInterface* surfel = allocateSlot(!(model && isZombie(*model)));
    if (model)
        surfel->copyAttributesFrom(*model);
    ++nOfSurfels;
    touch();
    if (notify)
        Scene::getInstance()->emitObjectModifiedSignal(true);
    return surfel;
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
    if (!isZombie(*surfel))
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

std::size_t SurfelCollection::ChunkState::bytes() const
{
    return sizeof(ChunkState) + (cells ? std::size_t(chunkCapacity) * (sizeof(SurfelInterface) + 1) : 0);
}

SurfelCollection::ChunkState SurfelCollection::saveChunk(std::size_t index) const
{
    ChunkState state;
    state.storage = chunks[index];
    if (!state.storage)
        return state;
    const Storage& storage = *state.storage;
    state.cells.reset(new SurfelInterface[chunkCapacity]);
    state.live.reset(new std::uint8_t[chunkCapacity]());
    state.used = storage.used;
    for (std::uint32_t i = 0; i < storage.used; ++i)
        if (storage.live[i] && !isZombie(storage.cells[i])) {
            state.cells[i] = storage.cells[i];
            state.live[i] = 1;
        }
    return state;
}

void SurfelCollection::swapChunk(std::size_t index, ChunkState& state)
{
    if (!state.storage)
        return;
    if (index >= chunks.size())
        chunks.resize(index + 1);
    if (!chunks[index])
        chunks[index] = state.storage;
    Storage& storage = *chunks[index];
    if (!state.cells) {
        state.cells.reset(new SurfelInterface[chunkCapacity]);
        state.live.reset(new std::uint8_t[chunkCapacity]());
    }
    const std::uint32_t used = std::max(storage.used, state.used);
    for (std::uint32_t i = 0; i < used; ++i) {
        SurfelInterface& cell = storage.cells[i];
        const bool live = storage.live[i] != 0;
        // Zombies are the display: one shown now stays, one kept in state does not come back.
        if (live && isZombie(cell))
            continue;
        const bool comesBack = state.live[i] != 0 && !isZombie(state.cells[i]);
        const SurfelInterface now = live ? cell : SurfelInterface();
        if (comesBack) {
            if (!live)
                UNPOISON_SLOT(&cell);
            const std::uint32_t display = live ? cell.getFlags() & SurfelInterface::displayFlags : 0u;
            cell.copyAttributesFrom(state.cells[i]);
            cell.setFlags((cell.getFlags() & ~SurfelInterface::displayFlags) | display);
            cell.chunkIndex = std::uint32_t(index);
        } else if (live) {
            POISON_SLOT(&cell);
        }
        if (live)
            state.cells[i] = now;
        state.live[i] = live ? 1 : 0;
        if (live != comesBack) {
            storage.live[i] = comesBack ? 1 : 0;
            if (comesBack) {
                ++storage.liveCount;
                ++nOfSurfels;
            } else {
                --storage.liveCount;
                --nOfSurfels;
            }
        }
    }
    storage.used = state.used = used;
    if (storage.liveCount == 0)
        chunks[index].reset();
    current = nullptr;
    touch();
}
