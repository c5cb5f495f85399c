#pragma once

#include "RasterRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

// The preview renderer, fast enough for every step of a drag: each surfel a square at its centre's
// depth, as wide as its projected larger axis (a third of it for thin surfels, flag 1024), at least
// one pixel and at most 2 * maximumHalfSize + 1 pixels, shaded like the splats but lit along the
// view axis. Surfels with zero, NaN or huge axes, a NaN position, or a centre outside the clipping
// planes are skipped.
//
// Threads never share pixels: a first pass projects the surfels, chunk by chunk, into per-thread
// lists of squares per band of rows; a second pass draws band by band into a small tile that stays
// in the thread's cache, and writes the tile's rows into the frame and the depth.
class PointRenderer : public RasterRenderer
{
public:
    explicit PointRenderer(RenderView* view);
    ~PointRenderer() override;

    static constexpr float maximumHalfSize = 3.0f;
    static constexpr int bandHeight = 8;

    // A projected surfel: inclusive pixel bounds, already clipped to the view.
    struct Square
    {
        std::int16_t x0, y0, x1, y1;
        float depth;
        std::uint32_t rgb;
    };

protected:
    void draw(QImage& frame, std::vector<float>& depth) override;

private:
    void project(const RenderCamera& camera, const SurfelCollection& surfels, int nOfBands);
    void drawBands(QImage& frame, std::vector<float>& depth, int nOfBands);

    // Per thread: per band of rows the squares that reach into it, and a tile. Kept between
    // frames, so that their memory is reused.
    struct ThreadBuffers;
    std::unique_ptr<ThreadBuffers> buffers;
};
