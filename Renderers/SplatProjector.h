#pragma once

#include "ScreenSplat.h"
#include "SurfelCollection.h"

#include <cstdint>

class RenderCamera;
struct SurfelLanes;

// Projects surfels into ScreenSplats for the camera's current object, four at a time (FloatLanes).
// A surfel is skipped when it shows nowhere or cannot be drawn: NaN or infinite values, zero or
// collinear axes, a footprint beyond RasterRenderer::maximumFootprint, seen edge on, or reaching
// before the near plane. Thin surfels (flag 1024) get a third of their axes.
class SplatProjector
{
public:
    // The colour a splat carries: the surfel's tinted colour, lit later per pixel, or that colour
    // lit here for the whole splat.
    enum class Colour { albedo, shaded };

    SplatProjector(const RenderCamera& camera, Colour colour);

    // Writes the splats of the live surfels among slots [begin, end) of chunk to out, in slot
    // order, and returns how many; out has room for end - begin + 3 splats.
    std::uint32_t project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                          ScreenSplat* out) const;

private:
    // Writes the splats of four surfels that show to out; returns how many.
    std::uint32_t project(const SurfelLanes& surfels, ScreenSplat* out) const;

    const RenderCamera& camera;
    Colour colour;
};
