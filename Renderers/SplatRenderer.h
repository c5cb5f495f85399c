#pragma once

#include "RasterRenderer.h"

#include <memory>

class SplatBins;

// The main renderer: every surfel an elliptical splat spanned by its two tangent axes (the half
// axes), cut per pixel from the splat's own plane (ScreenSplat). Thin surfels (flag 1024) are drawn
// at a third of their axes. Surfels with zero, collinear, NaN or huge axes, a NaN position, or a
// corner of their bounding parallelogram before the near plane are skipped.
//
// Smooth shading (the default) blends the splats of the front surface into one surface and lights
// it per pixel (SplatTile); flat shading draws the nearest splat at each pixel, lit as a whole.
// Either way the splats are projected once into tiles of the screen (SplatBins) and the tiles are
// drawn in parallel, each by one thread, in an order that makes every frame deterministic.
//
// Where surfels are smaller than pixels a frame draws a subset of each chunk, about
// getSurfelsPerPixel() for a pixel of surface, with their axes grown to cover the rest
// (DetailLevels): a frame costs what the view needs rather than what the model has, and differs
// from the one of every surfel by little more than the antialiasing of its edges.
class SplatRenderer : public RasterRenderer
{
public:
    enum class Shading { smooth, flat };

    explicit SplatRenderer(RenderView* view);
    ~SplatRenderer() override;

    Shading getShading() const { return shading; }
    // Takes effect at the next frame.
    void setShading(Shading mode) { shading = mode; }
    // Surfels kept per pixel of surface where they are smaller than pixels
    // (DetailLevels::everySurfel: all); takes effect at the next frame.
    void setSurfelsPerPixel(float n);
    float getSurfelsPerPixel() const;

protected:
    void draw(QImage& frame, std::vector<float>& depth) override;

private:
    void drawTiles(const Camera& camera, QImage& frame, std::vector<float>& depth);

    Shading shading = Shading::smooth;
    std::unique_ptr<SplatBins> bins;
    struct TileBuffers;
    std::unique_ptr<TileBuffers> tiles;
};
