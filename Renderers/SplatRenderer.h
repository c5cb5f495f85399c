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
class SplatRenderer : public RasterRenderer
{
public:
    enum class Shading { smooth, flat };

    explicit SplatRenderer(RenderView* view);
    ~SplatRenderer() override;

    Shading getShading() const { return shading; }
    // Takes effect at the next frame.
    void setShading(Shading mode) { shading = mode; }

protected:
    void draw(QImage& frame, std::vector<float>& depth) override;

private:
    void drawTiles(const Camera& camera, QImage& frame, std::vector<float>& depth);

    Shading shading = Shading::smooth;
    std::unique_ptr<SplatBins> bins;
    struct TileBuffers;
    std::unique_ptr<TileBuffers> tiles;
};
