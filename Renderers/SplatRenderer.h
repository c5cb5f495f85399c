#pragma once

#include "FrameBuffer.h"
#include "RasterRenderer.h"

// The main renderer: every surfel an elliptical splat spanned by its two tangent axes (the half
// axes), depth-tested per pixel against the splat's own plane, in its shaded colour (SurfelShader).
// Thin surfels (flag 1024) are drawn at a third of their axes. Surfels with zero, collinear, NaN
// or huge axes, a NaN position, or a corner of their bounding parallelogram before the near plane
// are skipped. Splats go straight into a FrameBuffer shared by the threads, chunk by chunk.
class SplatRenderer : public RasterRenderer
{
public:
    explicit SplatRenderer(RenderView* view) : RasterRenderer(view) {}

protected:
    void draw(QImage& frame, std::vector<float>& depth) override;

private:
    FrameBuffer buffer;
};
