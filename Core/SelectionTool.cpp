// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "SelectionTool.h"

#include "Scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

namespace {

// Null when the scene has no active object, so each caller below tests the result before using it.
SurfelCollection* activeCollection()
{
    Object* object = Scene::getInstance()->getActiveObject();
    return object ? object->getSurfelCollection() : nullptr;
}

// One walk joins at most this many lists: a slot's lists are the bits of one byte.
constexpr std::size_t listsPerWalk = 8;
using ListCounts = std::array<std::uint32_t, listsPerWalk>;

// Appends to lists[first + o], o < count, the surfels for which wanted(first + o, surfel) holds, in
// collection order. The chunks are scanned in parallel, each surfel once for all lists, noting the
// lists of each slot; then every chunk knows where its surfels go and writes them there, also in
// parallel.
template <class Wanted>
void appendSome(const SurfelCollection& collection, Wanted& wanted, const std::vector<SelectionTool::SurfelList*>& lists,
                std::size_t first, std::size_t count)
{
    constexpr std::size_t perChunk = SurfelCollection::chunkCapacity;
    const std::size_t nOfChunks = collection.getNofChunks();
    // One byte per slot, left uninitialised by new[]: the first pass must write every byte that
    // the second pass reads, and both stop at chunk.size.
    const std::unique_ptr<std::uint8_t[]> membership(new std::uint8_t[nOfChunks * perChunk]);
    std::vector<ListCounts> counts(nOfChunks);
    // Each task writes only its own chunk's bytes and its own entry of counts, so no lock is
    // needed. wanted is called from several threads at once and must therefore only read.
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        const SurfelCollection::Chunk chunk = collection.getChunk(c);
        std::uint8_t* joined = membership.get() + c * perChunk;
        ListCounts n{};
        for (std::uint32_t i = 0; i < chunk.size; ++i) {
            std::uint8_t bits = 0;
            if (chunk.live[i])
                for (std::size_t o = 0; o < count; ++o)
                    if (wanted(first + o, chunk.surfels[i])) {
                        bits |= std::uint8_t(1u << o);
                        ++n[o];
                    }
            // Stored for slots that are not live too, as zero: otherwise the second pass would
            // read an undefined byte and could list a slot that holds no surfel.
            joined[i] = bits;
        }
        counts[c] = n;
    });

    // Where each chunk's surfels start in each list.
    std::vector<ListCounts> starts(nOfChunks);
    std::array<SurfelInterface**, listsPerWalk> appended{};
    for (std::size_t o = 0; o < count; ++o) {
        std::uint32_t total = 0;
        for (std::size_t c = 0; c < nOfChunks; ++c) {
            // A running sum over the chunks: counts of 3, 0 and 2 give starts 0, 3 and 3 and a
            // total of 5. A list that held 4 surfels grows to 9, and the third chunk fills its
            // indices 7 and 8.
            starts[c][o] = total;
            total += counts[c][o];
        }
        SelectionTool::SurfelList& list = *lists[first + o];
        const std::size_t before = list.size();
        list.resize(before + total);
        // Taken after the resize, which may move the storage. For the same reason the lists of one
        // walk must be distinct: a second resize of the same list could leave the first pointer
        // dangling.
        appended[o] = list.data() + before;
    }
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        if (std::all_of(counts[c].begin(), counts[c].begin() + count, [](std::uint32_t inChunk) { return inChunk == 0; }))
            return;
        const SurfelCollection::Chunk chunk = collection.getChunk(c);
        const std::uint8_t* joined = membership.get() + c * perChunk;
        // Write positions of this chunk alone. The ranges of different chunks do not overlap, so
        // the tasks fill the same list without locking, and the result keeps collection order.
        std::array<SurfelInterface**, listsPerWalk> next;
        for (std::size_t o = 0; o < count; ++o)
            next[o] = appended[o] + starts[c][o];
        for (std::uint32_t i = 0; i < chunk.size; ++i)
            for (std::uint8_t bits = joined[i]; bits; bits &= std::uint8_t(bits - 1))
                *next[std::countr_zero(bits)]++ = const_cast<SurfelInterface*>(&chunk.surfels[i]);
    });
}

template <class Wanted>
void appendWhere(const SurfelCollection& collection, Wanted wanted, const std::vector<SelectionTool::SurfelList*>& lists)
{
    // Ten lists take two walks, with first = 0 and count = 8, then first = 8 and count = 2. wanted
    // still gets the index into the whole of lists, as appendSome adds first to it.
    for (std::size_t first = 0; first < lists.size(); first += listsPerWalk)
        appendSome(collection, wanted, lists, first, std::min(listsPerWalk, lists.size() - first));
}

template <class Wanted>
void appendWhere(const SurfelCollection& collection, Wanted wanted, SelectionTool::SurfelList& list)
{
    appendWhere(collection, [&](std::size_t, const SurfelInterface& s) { return wanted(s); }, {&list});
}

} // namespace

// Rebuilt on every call: a plug-in may set flags on a surfel directly, which no revision sees, and
// a parallel scan of the flags is cheap next to drawing the same surfels.
const SelectionTool::SurfelList* SelectionTool::getSelection(std::uint32_t flag)
{
    SurfelList& list = lists[flag];
    // Emptied before the collection is looked up, so that without an active object the caller gets
    // an empty list and not the previous selection.
    list.clear();
    if (const SurfelCollection* collection = activeCollection())
        appendWhere(*collection, [flag](const SurfelInterface& s) { return s.isFlagOn(flag); }, list);
    // This is the tool's own list, not a copy: the next call for the same flag clears and refills
    // it.
    return &list;
}

// Counts the surfels getSelection would list, without building the list. Zombies that carry the
// flag are counted here, whereas SelectionCounts leaves them out.
std::size_t SelectionTool::getSelectionSize(std::uint32_t flag)
{
    const SurfelCollection* collection = activeCollection();
    if (!collection)
        return 0;
    // Each range continues from the partial count n it is handed, so the body must add to n and
    // return it; the last lambda joins the partial counts.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, collection->getNofChunks()), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t>& chunks, std::size_t n) {
            for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                const SurfelCollection::Chunk chunk = collection->getChunk(c);
                for (std::uint32_t i = 0; i < chunk.size; ++i)
                    n += chunk.live[i] && chunk.surfels[i].isFlagOn(flag) ? 1 : 0;
            }
            return n;
        },
        [](std::size_t a, std::size_t b) { return a + b; });
}

// Appends to what list already holds; a caller wanting only this result passes an empty list.
void SelectionTool::getAllNotSelected(SurfelList* list, std::uint32_t flag) const
{
    const SurfelCollection* collection = activeCollection();
    if (!collection || !list)
        return;
    appendWhere(*collection, [flag](const SurfelInterface& s) { return !s.isFlagOn(flag); }, *list);
}

std::vector<const SelectionTool::SurfelList*> SelectionTool::getSelections(const std::vector<std::uint32_t>& flags,
                                                                           SurfelList* notSelected, std::uint32_t notFlag)
{
    // Each list once, however often its flag is asked for.
    std::vector<const SurfelList*> selections;
    std::vector<SurfelList*> targets;
    std::vector<std::uint32_t> targetFlags;
    for (std::uint32_t flag : flags) {
        SurfelList* list = &lists[flag];
        selections.push_back(list);
        // Flags {1, 2, 1} give three entries in selections, the first and third the same pointer,
        // but only two targets. This keeps the lists distinct, as appendSome needs.
        if (std::find(targets.begin(), targets.end(), list) != targets.end())
            continue;
        list->clear();
        targets.push_back(list);
        targetFlags.push_back(flag);
    }
    const std::size_t nOfFlags = targets.size();
    // Goes last, so its index equals nOfFlags and the predicate below can tell it from the flag
    // lists. Unlike those it is not cleared, only appended to.
    if (notSelected)
        targets.push_back(notSelected);
    if (const SurfelCollection* collection = activeCollection())
        appendWhere(
            *collection,
            [&](std::size_t o, const SurfelInterface& s) {
                return o < nOfFlags ? s.isFlagOn(targetFlags[o]) : !s.isFlagOn(notFlag);
            },
            targets);
    return selections;
}

// newState sees the surfel before the change and returns the state the flag should have. The
// result counts the surfels whose flag really changed.
template <class NewState>
std::size_t SelectionTool::changeFlags(std::uint32_t flag, NewState newState)
{
    SurfelCollection* collection = activeCollection();
    if (!collection)
        return 0;
    Scene* scene = Scene::getInstance();
    std::size_t changed = 0;
    collection->forEachSurfel([&](SurfelInterface& s) {
        const bool on = newState(s);
        if (s.isFlagOn(flag) != on) {
            // No notification per surfel: the two signals after the loop cover them all. Going
            // through the scene lets the history save the surfel first, unless flag is a display
            // flag.
            scene->setSurfelFlagOn(&s, flag, on, false);
            ++changed;
        }
    });
    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
    return changed;
}

template <class Inside>
std::size_t SelectionTool::setWhere(std::uint32_t flag, bool on, Inside inside)
{
    // Surfels outside get their present state back, which changeFlags takes as no change. With
    // three inside, one of them already on, switching on returns 2.
    return changeFlags(flag, [&](const SurfelInterface& s) { return inside(s) ? on : s.isFlagOn(flag); });
}

std::size_t SelectionTool::setAll(std::uint32_t flag, bool on)
{
    return setWhere(flag, on, [](const SurfelInterface&) { return true; });
}

std::size_t SelectionTool::invert(std::uint32_t flag)
{
    return changeFlags(flag, [flag](const SurfelInterface& s) { return !s.isFlagOn(flag); });
}

std::size_t SelectionTool::setInsideBox(std::uint32_t flag, const Vector3D& corner0, const Vector3D& corner1,
                                        bool on)
{
    // The corners may be any two opposite ones: (2, 0, 5) and (1, 3, 4) give low (1, 0, 4) and
    // high (2, 3, 5). Surfels lying on a face count as inside.
    const Vector3D low(std::min(corner0.x, corner1.x), std::min(corner0.y, corner1.y), std::min(corner0.z, corner1.z));
    const Vector3D high(std::max(corner0.x, corner1.x), std::max(corner0.y, corner1.y), std::max(corner0.z, corner1.z));
    return setWhere(flag, on, [&](const SurfelInterface& s) {
        const Vector3D& p = s.getPosition();
        return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z;
    });
}

std::size_t SelectionTool::setInsideSphere(std::uint32_t flag, const Vector3D& centre, float radius, bool on)
{
    const float squaredRadius = radius * radius;
    return setWhere(flag, on, [&](const SurfelInterface& s) {
        return (s.getPosition() - centre).getSquaredLength() <= squaredRadius;
    });
}

std::size_t SelectionTool::removeWhere(std::uint32_t flag, bool selected)
{
    SurfelCollection* collection = activeCollection();
    if (!collection)
        return 0;
    std::size_t removed = 0;
    SurfelInterface* s = collection->getFirstSurfel();
    while (s) {
        // Zombies stay in the collection whatever their flag. With selected false, the surfels
        // that do not carry the flag are removed.
        if (!s->isFlagOn(SurfelInterface::ZOMBIE) && s->isFlagOn(flag) == selected) {
            collection->removeCurrentSurfel();
            // The loop relies on the removal having moved the collection's cursor on to the
            // following surfel; calling getNextSurfel here would pass over one unexamined.
            s = collection->getCurrentSurfel();
            ++removed;
        } else {
            s = collection->getNextSurfel();
        }
    }
    Scene* scene = Scene::getInstance();
    // True because removed surfels can change the bounds, unlike the flag changes above; sent once
    // after the walk, even if nothing was removed.
    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
    return removed;
}
