/*
 * Draws a frame in two passes over shared bins: the objects' surfels are first projected into
 * screen tiles, then the tiles are turned into colour and depth in parallel. A tile without splats
 * gets the background; otherwise the shading decides whether its splats are blended or the nearest
 * one wins at each pixel. The bins must be complete before the second pass starts.
 */
#include "SplatRenderer.h"

#include "RenderCamera.h"
#include "SceneLight.h"
#include "SplatBins.h"
#include "SplatTile.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>

// Kept between frames, so that their memory is reused.
struct SplatRenderer::TileBuffers
{
    tbb::enumerable_thread_specific<SplatTile> perThread;
};

SplatRenderer::SplatRenderer(RenderView* view)
    : RasterRenderer(view), bins(std::make_unique<SplatBins>()), tiles(std::make_unique<TileBuffers>())
{
}

// Defined here because unique_ptr needs the complete SplatBins and TileBuffers to delete them, and
// the header only declares both.
SplatRenderer::~SplatRenderer() = default;

void SplatRenderer::setSurfelsPerPixel(float n)
{
    bins->getLevels().setSurfelsPerPixel(n);
}

float SplatRenderer::getSurfelsPerPixel() const
{
    return bins->getLevels().getSurfelsPerPixel();
}

void SplatRenderer::draw(QImage& frame, std::vector<float>& depth)
{
    // Blended tiles light the summed colours per pixel, so shaded splats would be lit twice there;
    // addNearest applies no light.
    bins->reset(frame.width(), frame.height(),
                shading == Shading::smooth ? SplatProjector::Colour::albedo : SplatProjector::Colour::shaded);
    const Camera camera = getFrameCamera(frame.width(), frame.height());
    forEachObject(frame.width(), frame.height(),
                  [this](const RenderCamera& objectCamera, const SurfelCollection& surfels) {
                      countSlotsRead(bins->add(objectCamera, surfels));
                  });
    drawTiles(camera, frame, depth);
}

void SplatRenderer::drawTiles(const Camera& camera, QImage& frame, std::vector<float>& depth)
{
    const SplatTile::Target target{frame.bits(), frame.bytesPerLine(), frame.width(), frame.height(), depth.data()};
    const bool smooth = shading == Shading::smooth;
    const bool fixedLight = SceneLight::getMode() == SceneLight::Mode::fixed;
    const Vector3D lightInEye = SceneLight::fixedDirectionInEye(camera);
    // Null makes lightLayer take the light from the eye, along each pixel's view ray.
    const Vector3D* fixedLightInEye = fixedLight ? &lightInEye : nullptr;
    tbb::parallel_for(tbb::blocked_range<int>(0, bins->getNofTiles(), 1), [&](const tbb::blocked_range<int>& range) {
        SplatTile& tile = tiles->perThread.local();
        for (int t = range.begin(); t < range.end(); ++t) {
            // With 5 tiles across, tile 7 is column 2 of row 1.
            const int left = (t % bins->getNofTilesX()) * SplatBins::tileWidth;
            const int top = (t / bins->getNofTilesX()) * SplatBins::tileHeight;
            const int width = std::min(SplatBins::tileWidth, target.width - left);
            const int height = std::min(SplatBins::tileHeight, target.height - top);
            if (bins->isEmpty(t)) {
                tile.resolveEmpty(left, top, width, height, target);
            } else if (smooth) {
                tile.beginBlended(left, top, width, height);
                bins->forEachRun(t, [&tile](const ScreenSplat* run, const ScreenSplat* end) {
                    tile.addToFront(run, end);
                });
                // Wide splats are kept as pointers into the bins' runs and walked again here, so
                // the runs must stay in place until now.
                tile.blend();
                // Also zeroes the sums, which spares the thread's next beginBlended a full clear.
                tile.resolveBlended(camera, fixedLightInEye, target);
            } else {
                tile.beginNearest(left, top, width, height);
                bins->forEachRun(t, [&tile](const ScreenSplat* run, const ScreenSplat* end) {
                    tile.addNearest(run, end);
                });
                tile.resolveNearest(target);
            }
        }
    });
}
