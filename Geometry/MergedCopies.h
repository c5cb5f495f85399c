#pragma once

#include "LargeBuffer.h"
#include "Vector3D.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Copies of a point merged into one place for the neighbour search: among copies every query ties
// with all of them, which makes the search quadratic, and copies tell nothing about the surface.
//
// In: positions in the spatial order (SpatialOrder), where copies (SpatialOrder::samePlace) come
// next to each other; they must outlive this. Out: the places, one per distinct position, numbered
// along that order: the place of each point, the points of each place (firstPoint(p) up to
// firstPoint(p + 1)) and one position per place. Without copies every point is its own place and
// no table is kept. Built in parallel; the same whatever the number of threads.
class MergedCopies
{
public:
    explicit MergedCopies(std::span<const Vector3D> ordered);

    bool withCopies() const { return nOfPlaces < nOfPoints; }
    std::size_t count() const { return nOfPlaces; }
    std::uint32_t placeOf(std::size_t point) const { return withCopies() ? place[point] : std::uint32_t(point); }
    std::size_t firstPoint(std::size_t p) const { return withCopies() ? start[p] : p; }
    // count() positions: a place's position is its first point's.
    const Vector3D* positions() const { return withCopies() ? placePositions.data() : ordered.data(); }

private:
    std::span<const Vector3D> ordered;
    std::size_t nOfPoints;
    std::size_t nOfPlaces;
    LargeBuffer<std::uint32_t> place;
    // count() + 1 entries: the last is the number of points.
    LargeBuffer<std::uint32_t> start;
    LargeBuffer<Vector3D> placePositions;
};
