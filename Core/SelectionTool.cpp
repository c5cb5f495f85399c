// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "SelectionTool.h"

#include "Scene.h"

#include <algorithm>

namespace {

SurfelCollection* activeCollection()
{
    Object* object = Scene::getInstance()->getActiveObject();
    return object ? object->getSurfelCollection() : nullptr;
}

// Appends to each list o the surfels for which wanted(o, surfel) holds, in collection order, which
// is the order of the chunks' slots. The chunks are scanned in parallel, each surfel once for all
// lists.
template <class Wanted>
void appendWhere(const SurfelCollection& collection, Wanted wanted, const std::vector<SelectionTool::SurfelList*>& lists)
{
    const std::size_t nOfLists = lists.size();
    std::vector<std::vector<SelectionTool::SurfelList>> perChunk(collection.getNofChunks(),
                                                                 std::vector<SelectionTool::SurfelList>(nOfLists));
    tbb::parallel_for(std::size_t(0), perChunk.size(), [&](std::size_t c) {
        const SurfelCollection::Chunk chunk = collection.getChunk(c);
        for (std::uint32_t i = 0; i < chunk.size; ++i)
            if (chunk.live[i])
                for (std::size_t o = 0; o < nOfLists; ++o)
                    if (wanted(o, chunk.surfels[i]))
                        perChunk[c][o].push_back(const_cast<SurfelInterface*>(&chunk.surfels[i]));
    });
    for (std::size_t o = 0; o < nOfLists; ++o) {
        SelectionTool::SurfelList& list = *lists[o];
        std::size_t total = list.size();
        for (const std::vector<SelectionTool::SurfelList>& parts : perChunk)
            total += parts[o].size();
        list.reserve(total);
        for (const std::vector<SelectionTool::SurfelList>& parts : perChunk)
            list.insert(list.end(), parts[o].begin(), parts[o].end());
    }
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
    list.clear();
    if (const SurfelCollection* collection = activeCollection())
        appendWhere(*collection, [flag](const SurfelInterface& s) { return s.isFlagOn(flag); }, list);
    return &list;
}

std::size_t SelectionTool::getSelectionSize(std::uint32_t flag)
{
    const SurfelCollection* collection = activeCollection();
    if (!collection)
        return 0;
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
        if (std::find(targets.begin(), targets.end(), list) != targets.end())
            continue;
        list->clear();
        targets.push_back(list);
        targetFlags.push_back(flag);
    }
    const std::size_t nOfFlags = targets.size();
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
