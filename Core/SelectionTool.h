#pragma once

#include "SurfelInterface.h"
#include "Vector3D.h"

#include <cstdint>
#include <map>
#include <vector>

class SurfelCollection;

// Selections of the active object. The flags on the surfels are the truth, however they were set;
// the lists here are built from them on demand.
class SelectionTool
{
public:
    using SurfelList = std::vector<SurfelInterface*>;

    // The active object's surfels carrying flag, in collection order. The list is owned here and
    // stays valid until the next call for the same flag or a change of the active object's surfels.
    const SurfelList* getSelection(std::uint32_t flag);
    std::size_t getSelectionSize(std::uint32_t flag);
    // Appends every surfel of the active object lacking flag, in collection order.
    void getAllNotSelected(SurfelList* list, std::uint32_t flag) const;
    // getSelection for each of flags (in that order) and, when notSelected is given,
    // getAllNotSelected(notSelected, notFlag), from one walk over the surfels: for callers that
    // need several lists of a large object.
    std::vector<const SurfelList*> getSelections(const std::vector<std::uint32_t>& flags,
                                                 SurfelList* notSelected = nullptr, std::uint32_t notFlag = 0);

    // These change flags through the Scene without per-surfel notification and then emit one
    // object-modified and one render-frame signal. Boxes and spheres are in object space; a box's
    // corners may come in any order. They return the number of surfels whose flag changed.
    std::size_t setAll(std::uint32_t flag, bool on);
    std::size_t invert(std::uint32_t flag);
    std::size_t setInsideBox(std::uint32_t flag, const Vector3D& corner0, const Vector3D& corner1, bool on);
    std::size_t setInsideSphere(std::uint32_t flag, const Vector3D& centre, float radius, bool on);

    // Removes the active object's surfels that carry flag (selected) or lack it (not selected), but
    // never a zombie: zombies are a tool's display. Emits one object-modified and one render-frame
    // signal; returns the number removed.
    std::size_t removeWhere(std::uint32_t flag, bool selected);

    // The selection the Edit menu's commands work on (1, 2 or 4): the one the selection brush paints.
    std::uint32_t getCurrentFlag() const { return currentFlag; }
    void setCurrentFlag(std::uint32_t flag) { currentFlag = flag; }

private:
    // Gives every surfel of the active object newState(surfel) as its flag.
    template <class NewState>
    std::size_t changeFlags(std::uint32_t flag, NewState newState);
    template <class Inside>
    std::size_t setWhere(std::uint32_t flag, bool on, Inside inside);

    std::map<std::uint32_t, SurfelList> lists;
    std::uint32_t currentFlag = SurfelInterface::SELECTED1;
};
