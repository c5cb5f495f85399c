#pragma once

#include <cstddef>
#include <cstdint>

class SurfelCollection;

// How many of an object's own surfels (zombies left out) are in each of the three selections.
struct SelectionCounts
{
    static constexpr std::uint32_t flags[3] = {1, 2, 4};

    std::size_t inSelection[3] = {0, 0, 0};

    // One parallel pass over the collection.
    static SelectionCounts of(const SurfelCollection& collection);
    // The collection's own surfels that carry flag (any flag, not only a selection's).
    static std::size_t withFlag(const SurfelCollection& collection, std::uint32_t flag);

    bool isEmpty() const { return inSelection[0] == 0 && inSelection[1] == 0 && inSelection[2] == 0; }
    bool operator==(const SelectionCounts& other) const
    {
        return inSelection[0] == other.inSelection[0] && inSelection[1] == other.inSelection[1] &&
               inSelection[2] == other.inSelection[2];
    }
};
