#include "SelectionTool.h"

#include "Scene.h"

#include <algorithm>

namespace {

SurfelCollection* activeCollection()
{
    Object* object = Scene::getInstance()->getActiveObject();
    return object ? object->getSurfelCollection() : nullptr;
}

} // namespace

const SelectionTool::SurfelList* SelectionTool::getSelection(std::uint32_t flag)
{
    CachedList& entry = cache[flag];
    SurfelCollection* collection = activeCollection();
    const std::uint64_t collectionRevision = collection ? collection->getRevision() : 0;
    const std::uint64_t flagRevision = Scene::getInstance()->getFlagRevision();
    const bool upToDate = entry.collection == collection && entry.collectionRevision == collectionRevision &&
                          entry.flagRevision == flagRevision && (collection || entry.surfels.empty());
    if (!upToDate) {
        entry.surfels.clear();
        if (collection)
            collection->forEachSurfel([&](SurfelInterface& s) {
                if (s.isFlagOn(flag))
                    entry.surfels.push_back(&s);
            });
        entry.collection = collection;
        entry.collectionRevision = collectionRevision;
        entry.flagRevision = flagRevision;
    }
    return &entry.surfels;
}

std::size_t SelectionTool::getSelectionSize(std::uint32_t flag)
{
    return getSelection(flag)->size();
}

void SelectionTool::getAllNotSelected(SurfelList* list, std::uint32_t flag) const
{
    SurfelCollection* collection = activeCollection();
    if (!collection || !list)
        return;
    collection->forEachSurfel([&](SurfelInterface& s) {
        if (!s.isFlagOn(flag))
            list->push_back(&s);
    });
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
