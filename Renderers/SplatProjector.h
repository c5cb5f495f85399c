#pragma once

#include "Camera.h"
#include "ScreenSplat.h"
#include "SurfelCollection.h"

#include <cstdint>

class RenderCamera;
template <class V>
struct SurfelLanes;

// Projects surfels into ScreenSplats for the camera's current object, four at a time (FloatLanes).
// A surfel is skipped when it shows nowhere or cannot be drawn: NaN or infinite values, zero or
// collinear axes, a footprint beyond RasterRenderer::maximumFootprint, seen edge on, reaching
// before the near plane, or a box of one or two pixels whose centres its ellipse misses. In an
// orthographic view a splat is the affine image of its ellipse. Thin surfels (flag 1024) get a
// third of their axes.
class SplatProjector
{
public:
    // The colour a splat carries: the surfel's tinted colour, lit later per pixel, or that colour
    // lit here for the whole splat.
    enum class Colour { albedo, shaded };

    SplatProjector(const RenderCamera& camera, Colour colour);

    // The slots of a chunk that a call projects: begin to end - 1, or, where listed is set, the n
    // slots listed[0], ..., listed[n - 1], each of which stands for stride surfels (DetailLevels).
    struct Slots
    {
        std::uint32_t begin = 0, end = 0;
        const std::uint16_t* listed = nullptr;
        std::uint32_t n = 0, stride = 1;
    };

    // Writes the splats of the live surfels among slots of chunk to out, in their order, and
    // returns how many; out has room for one splat per slot and roomPastEnd more. Splats of
    // listed slots have their axes grown by DetailLevels::axisGrowth(stride).
    std::uint32_t project(const SurfelCollection::Chunk& chunk, const Slots& drawn, ScreenSplat* out) const;
    static constexpr std::uint32_t roomPastEnd = 7;

private:
    // Four surfels at a time, or eight where the processor has AVX2 (FloatLanes), in the camera's
    // projection.
    template <class V, Camera::Projection projection>
    std::uint32_t projectAllIn(const SurfelCollection::Chunk& chunk, const Slots& drawn, ScreenSplat* out) const;
    template <class V>
    std::uint32_t projectAll(const SurfelCollection::Chunk& chunk, const Slots& drawn, ScreenSplat* out) const;
    std::uint32_t projectEightAtATime(const SurfelCollection::Chunk& chunk, const Slots& drawn, ScreenSplat* out) const;
    // Writes the splats of the surfels that show to out, their axes times growth; returns how many.
    template <class V, Camera::Projection projection>
    std::uint32_t project(const SurfelLanes<V>& surfels, float growth, ScreenSplat* out) const;
    // The lanes whose box holds one pixel or two and whose ellipse misses their centres, or reaches
    // them out of depth [0, 1).
    template <class V, class I>
    static I coversNoPixel(I x0, I x1, I y0, I y1, V centreX, V centreY, V l1x, V l1y, V l2x, V l2y, V ax, V ay, V d0,
                           V dx, V dy);
    // Writes words 8 half to 8 half + 7 of a lane's width of splats, given as eight rows of lanes,
    // to out + k for lane k.
    template <class I>
    static void emit(std::uint32_t half, I (&words)[8], ScreenSplat* out);

    // What the groups multiply by and compare with, each number eight times over, so that lanes load
    // it whole, most often as an operand of the arithmetic, rather than broadcast it each time:
    // the object's transformation into eye space (12, by columns, of which rows 0 to 2), its normal
    // matrix (9), the camera's focal length and centre, the near plane, the orthographic scale, the
    // largest half extent on the screen (RasterRenderer::maximumFootprint), and the view port's last
    // column and row.
    enum Constant {
        toEye = 0,
        normalMatrix = 12,
        focal = 21,
        centreX,
        centreY,
        nearPlane,
        orthographicScale,
        limit,
        lastColumn,
        lastRow,
        nOfConstants
    };
    template <class V>
    V constant(int which) const;

    const RenderCamera& camera;
    Colour colour;
    alignas(32) float constants[nOfConstants][8];
};
