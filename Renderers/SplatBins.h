#pragma once

#include "DetailLevels.h"
#include "ScreenSplat.h"
#include "SplatProjector.h"

#include <cstdint>
#include <memory>
#include <vector>

class RenderCamera;
class SurfelCollection;

// The projected splats of one frame, grouped by tile of the screen, at each chunk's level of detail
// in the view (DetailLevels). Surfels are projected in parallel, in slices: fixed ranges of the
// slots drawn, so the slices do not depend on the number of threads. Each slice sorts its splats by tile, keeping their order, so a tile meets its splats
// in surfel order whatever the schedule, and sums over them in floating point come out the same in
// every frame. A splat is copied into every tile it reaches, so that a tile reads its splats from
// consecutive memory. Memory is kept from frame to frame, as far as the last frame needed it.
class SplatBins
{
public:
    static constexpr int tileWidth = 64;
    static constexpr int tileHeight = 32;

    SplatBins();
    ~SplatBins();
    SplatBins(const SplatBins&) = delete;
    SplatBins& operator=(const SplatBins&) = delete;

    // Starts a frame of that size, with no splats yet.
    void reset(int width, int height, SplatProjector::Colour colour);
    // Projects and appends the surfels of one object; camera is set to that object. Returns how
    // many slots it read.
    std::size_t add(const RenderCamera& camera, const SurfelCollection& surfels);

    // How many surfels a pixel of surface keeps (DetailLevels); takes effect at the next frame.
    DetailLevels& getLevels() { return levels; }

    int getNofTilesX() const { return nOfTilesX; }
    int getNofTiles() const { return nOfTilesX * nOfTilesY; }

    // True when no splat reaches into tile.
    bool isEmpty(int tile) const
    {
        for (std::size_t i = 0; i < nOfSlices; ++i)
            if (slices[i]->tileStart[std::size_t(tile)] < slices[i]->tileStart[std::size_t(tile) + 1])
                return false;
        return true;
    }

    // Calls f(first, last) for runs [first, last) of the splats that reach into tile (row-major
    // index), in the order of the objects and of their surfels.
    template <class F>
    void forEachRun(int tile, F&& f) const
    {
        for (std::size_t i = 0; i < nOfSlices; ++i) {
            const Slice& slice = *slices[i];
            const std::uint32_t begin = slice.tileStart[std::size_t(tile)];
            const std::uint32_t end = slice.tileStart[std::size_t(tile) + 1];
            if (begin < end)
                f(slice.byTile.data() + begin, slice.byTile.data() + end);
        }
    }

private:
    struct Slice
    {
        // Tile by tile; tile t's run is [tileStart[t], tileStart[t + 1]).
        std::vector<ScreenSplat> byTile;
        std::vector<std::uint32_t> tileStart;
        // Where the next splat of each tile goes while sorting.
        std::vector<std::uint32_t> next;
    };
    struct Scratch;

    void releaseUnused();
    // Projects the drawn slots [begin, end) (counted over the chunks from keptStart) into splats,
    // counts them per tile in slice.tileStart, and returns how many there are; sortByTile then
    // copies them tile by tile into the slice.
    std::size_t project(std::vector<ScreenSplat>& splats, const SplatProjector& projector,
                        const SurfelCollection& surfels, const std::vector<std::size_t>& keptStart,
                        std::size_t begin, std::size_t end, Slice& slice) const;
    void sortByTile(const ScreenSplat* splats, std::size_t n, Slice& slice) const;
    // f(row-major tile index) for each tile the splat reaches into. Its bounds lie in the view, so
    // they are not negative; most splats reach into one tile.
    template <class F>
    void forEachTileOf(const ScreenSplat& s, F&& f) const
    {
        const unsigned tx0 = unsigned(s.x0) / tileWidth, tx1 = unsigned(s.x1) / tileWidth;
        const unsigned ty0 = unsigned(s.y0) / tileHeight, ty1 = unsigned(s.y1) / tileHeight;
        if (tx0 == tx1 && ty0 == ty1) {
            f(std::size_t(ty0) * std::size_t(nOfTilesX) + tx0);
            return;
        }
        for (unsigned ty = ty0; ty <= ty1; ++ty)
            for (unsigned tx = tx0; tx <= tx1; ++tx)
                f(std::size_t(ty) * std::size_t(nOfTilesX) + tx);
    }

    std::vector<std::unique_ptr<Slice>> slices;
    std::unique_ptr<Scratch> scratch;
    DetailLevels levels{DetailLevels::stillSurfelsPerPixel, DetailLevels::smallestSplatStride};
    std::size_t nOfSlices = 0;
    int nOfTilesX = 0, nOfTilesY = 0;
    SplatProjector::Colour colour = SplatProjector::Colour::albedo;
};
