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

// Rebuilt on every call: a plug-in may set flags on a surfel directly, which no revision sees, and
// a scan of the flags is cheap next to drawing the same surfels.
const SelectionTool::SurfelList* SelectionTool::getSelection(std::uint32_t flag)
{
    SurfelList& list = lists[flag];
    list.clear();
    if (SurfelCollection* collection = activeCollection())
        collection->forEachSurfel([&](SurfelInterface& s) {
            if (s.isFlagOn(flag))
                list.push_back(&s);
        });
    return &list;
}

std::size_t SelectionTool::getSelectionSize(std::uint32_t flag)
{
    SurfelCollection* collection = activeCollection();
    if (!collection)
        return 0;
    std::size_t n = 0;
    collection->forEachSurfel([&](const SurfelInterface& s) { n += s.isFlagOn(flag) ? 1 : 0; });
    return n;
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
