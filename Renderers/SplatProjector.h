#pragma once

#include "ScreenSplat.h"
#include "SurfelCollection.h"

#include <cstdint>
#include <vector>

class RenderCamera;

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

    // Appends the splats of the live surfels among slots [begin, end) of chunk, in slot order.
    void project(const SurfelCollection::Chunk& chunk, std::uint32_t begin, std::uint32_t end,
                 std::vector<ScreenSplat>& out) const;

    static constexpr std::uint32_t batchSize = 64;

private:
    struct Batch;

    void gather(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t n, Batch& b) const;
    void compute(Batch& b, std::uint32_t k) const;
    void emit(const Batch& b, std::vector<ScreenSplat>& out) const;

    const RenderCamera& camera;
    Colour colour;
};
