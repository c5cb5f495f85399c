#pragma once

#include "Vector2D.h"

#include <cstddef>
#include <cstdint>

class ViewRegion;

// Selections made on what the view shows: the active object's surfels whose centres show inside a
// figure in view port pixels get flag set (on) or cleared. With through every such surfel counts;
// without, only those visible there: a surfel is visible when, pulled towards the viewer by twice
// its size, it is not behind the depth of the main renderer's last frame at its pixel. Surfels
// behind the camera never count. One parallel pass over the surfels, each chunk of the collection
// announced to the edit history before its first change; then one object-modified and one
// render-frame signal if anything changed. Each returns how many surfels changed.
class ViewSelection
{
public:
    // The brush: within radius pixels of centre.
    static std::size_t setInCircle(const Vector2D& centre, float radius, std::uint32_t flag, bool on, bool through);
    // A rectangle or a lasso; an empty one changes nothing.
    static std::size_t setInRegion(const ViewRegion& region, std::uint32_t flag, bool on, bool through);
};
