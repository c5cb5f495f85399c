#include "SurfelCollection.h"

#include "Scene.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON_SLOT(p) ASAN_POISON_MEMORY_REGION((p), sizeof(SurfelInterface))
#define UNPOISON_SLOTS(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n) * sizeof(SurfelInterface))
#else
#define POISON_SLOT(p) ((void)(p))
#define UNPOISON_SLOTS(p, n) ((void)(p), (void)(n))
#endif

namespace {

std::uint64_t nextRevision()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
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
};

SurfelCollection::SurfelCollection() : revision(nextRevision()) {}

SurfelCollection::~SurfelCollection() = default;

void SurfelCollection::touch()
{
    revision = nextRevision();
}

SurfelInterface* SurfelCollection::allocateSlot()
{
    if (chunks.empty() || !chunks.back() || chunks.back()->used == chunkCapacity)
        chunks.push_back(std::make_unique<Storage>());
    Storage& storage = *chunks.back();
    const std::uint32_t index = storage.used++;
    storage.live[index] = 1;
    ++storage.liveCount;
    SurfelInterface* slot = &storage.cells[index];
    slot->chunkIndex = static_cast<std::uint32_t>(chunks.size() - 1);
    return slot;
}

void SurfelCollection::releaseSlot(SurfelInterface* surfel)
{
    const std::uint32_t chunkIndex = surfel->chunkIndex;
    Storage& storage = *chunks[chunkIndex];
    storage.live[surfel - storage.cells.get()] = 0;
    POISON_SLOT(surfel);
    if (--storage.liveCount == 0) {
        chunks[chunkIndex].reset();
        while (!chunks.empty() && !chunks.back())
            chunks.pop_back();
    }
}

SurfelInterface* SurfelCollection::addSurfel(const SurfelInterface* model, bool notify)
{
    SurfelInterface* surfel = allocateSlot();
    if (model)
        surfel->copyAttributesFrom(*model);
    surfel->previous = tail;
    surfel->next = nullptr;
    if (tail)
        tail->next = surfel;
    else
        head = surfel;
    tail = surfel;
    ++nOfSurfels;
    touch();
    if (notify)
        Scene::getInstance()->emitObjectModifiedSignal(true);
    return surfel;
}

SurfelInterface* SurfelCollection::getFirstSurfel()
{
    current = head;
    return current;
}

SurfelInterface* SurfelCollection::getNextSurfel()
{
    if (current)
        current = current->next;
    return current;
}

void SurfelCollection::unlink(SurfelInterface* surfel)
{
    if (surfel->previous)
        surfel->previous->next = surfel->next;
    else
        head = surfel->next;
    if (surfel->next)
        surfel->next->previous = surfel->previous;
    else
        tail = surfel->previous;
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
    if (surfel == current)
        current = surfel->next;
    unlink(surfel);
    releaseSlot(surfel);
    --nOfSurfels;
    touch();
}

void SurfelCollection::clear()
{
    chunks.clear();
    head = tail = current = nullptr;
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
