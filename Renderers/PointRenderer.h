#pragma once

#include "DetailLevels.h"
#include "RasterRenderer.h"
#include "ScreenSquare.h"

#include <cstdint>
#include <memory>
#include <vector>

// The preview renderer, fast enough for every step of a drag: each surfel a depth-tested square
// shaded flat (PointProjector). Where surfels are smaller than pixels it draws a subset of each
// chunk, about getSurfelsPerPixel() for a pixel of surface (DetailLevels), so a frame costs what the
// view needs rather than what the model has; larger surfels are all drawn.
//
// Threads never share pixels: a first pass projects the surfels, chunk by chunk, into per-thread
// lists of squares per band of rows (SquareBins); a second pass draws band by band into a small
// tile that stays in the thread's cache, and writes the tile's rows into the frame and the depth.
class PointRenderer : public RasterRenderer
{
public:
    explicit PointRenderer(RenderView* view);
    ~PointRenderer() override;

    // The side in pixels of the smallest square a surfel is drawn as (1 to 7); larger splats draw
    // larger.
    void setPointSize(int pixels) { pointSize = pixels; }
    int getPointSize() const { return pointSize; }
    // Surfels kept per pixel of surface where they are smaller than pixels
    // (DetailLevels::everySurfel: all).
    void setSurfelsPerPixel(float n) { surfelsPerPixel = n; }
    float getSurfelsPerPixel() const { return surfelsPerPixel; }

protected:
    void draw(QImage& frame, std::vector<float>& depth) override;

private:
    void project(const RenderCamera& camera, const SurfelCollection& surfels, int nOfBands);
    void drawBands(QImage& frame, std::vector<float>& depth, int nOfBands);
    // Draws band into its tile, then into the frame and the depth.
    void drawBand(int band, std::uint64_t* tile, QImage& frame, std::vector<float>& depth) const;
    // A band's tile: its rows, and rows and cells past them that squares may read and write back
    // unchanged (drawSquares).
    static constexpr int tileRows = ScreenSquare::bandHeight + 3;
    static constexpr std::size_t tileSlack = 8;
    // Draws the squares of a band into its tile, width cells a row.
    static void drawSquares(const ScreenSquare* first, const ScreenSquare* last, std::uint64_t* tile, int width);

    // Per thread: the squares, and a tile. Kept between frames, so that their memory is reused.
    struct ThreadBuffers;
    std::unique_ptr<ThreadBuffers> buffers;
    int pointSize = 1;
    float surfelsPerPixel = DetailLevels::previewSurfelsPerPixel;
};
