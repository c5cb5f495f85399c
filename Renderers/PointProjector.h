#pragma once

#include "Camera.h"
#include "ScreenSquare.h"
#include "SurfelCollection.h"

#include <cstdint>

class RenderCamera;
template <class V>
struct SurfelLanes;

// Projects surfels into the preview's ScreenSquares for the camera's current object, four at a time
// or eight where the processor has AVX2 (FloatLanes). A square lies at its centre's depth and is as
// wide as the surfel's projected larger axis (a third of it for thin surfels, flag 1024), at least
// one pixel (or the point size asked for) and at most 2 * maximumHalfSize + 1 pixels, shaded like
// the splats but lit along the view axis or the fixed light's direction, in either projection of the camera. Surfels with zero, NaN or huge axes, a NaN
// position, or a centre outside the clipping planes are skipped, and so are squares whose depth
// rounds to 1 or below 0: they would never come before the background.
class PointProjector
{
public:
    static constexpr float maximumHalfSize = 3.0f;

    // pointSize: the side in pixels of the smallest square, 1 up to 2 * maximumHalfSize + 1.
    explicit PointProjector(const RenderCamera& camera, int pointSize = 1);

    // Writes the squares of the live surfels among slots begin, begin + stride, ... before end of
    // chunk to out, in slot order, and returns how many; out has room for one square per slot
    // visited and roomPastEnd more. With a stride above 1 each square stands for that many surfels
    // (DetailLevels): it is as wide as a surfel with DetailLevels::axisGrowth(stride) times the axes.
    std::uint32_t project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                          std::uint32_t stride, ScreenSquare* out) const;
    static constexpr std::uint32_t roomPastEnd = 7;

private:
    template <class V, Camera::Projection projection>
    std::uint32_t projectAllIn(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                               std::uint32_t stride, ScreenSquare* out) const;
    template <class V>
    std::uint32_t projectAll(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                             std::uint32_t stride, ScreenSquare* out) const;
    std::uint32_t projectEightAtATime(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                                      std::uint32_t stride, ScreenSquare* out) const;
    // Writes the squares of the surfels that show to out, their axes times growth; returns how many.
    template <class V, Camera::Projection projection>
    static std::uint32_t project(const RenderCamera& camera, const SurfelLanes<V>& surfels, float minimumHalfSize,
                                 float growth, ScreenSquare* out);

    const RenderCamera& camera;
    float minimumHalfSize;
};
