#pragma once

#include "RendererInterface.h"
#include "SurfelCollection.h"

#include <QPointer>

#include <atomic>
#include <cstddef>

#include <functional>
#include <vector>

class Camera;
class RenderCamera;
class RenderView;

// What the splat and the point renderer share: they draw every object of the scene into the render
// view's frame, in parallel, in a way that does not depend on the order in which the threads get
// to the fragments, so frames are deterministic. Each keeps the depth of its last frame for getDepth.
class RasterRenderer : public RendererInterface
{
public:
    explicit RasterRenderer(RenderView* view);
    ~RasterRenderer() override;
    RasterRenderer(const RasterRenderer&) = delete;
    RasterRenderer& operator=(const RasterRenderer&) = delete;

    bool isRendererReady() const override;
    float getDepth(int x, int y) const override;
    QWidget* getRendererWidget() const override;
    // Renders at the frame's own size; an empty frame renders nothing.
    void renderFrame(QImage& frame) override;

    // The storage slots the last frame read: every surfel's where each is drawn, fewer where the
    // levels of detail (DetailLevels) leave some out.
    std::size_t getNofSlotsRead() const { return nOfSlotsRead.load(std::memory_order_relaxed); }

    // Surfels whose footprint on screen exceeds this many times the view's larger side are
    // skipped: they would cover the whole view and say nothing about the surface.
    static constexpr float maximumFootprint = 2.0f;

protected:
    // Draws the scene into frame (RGB32, not empty) and depth (one value per pixel, row by row).
    virtual void draw(QImage& frame, std::vector<float>& depth) = 0;

    // The camera of a frame of that size.
    static Camera getFrameCamera(int width, int height);
    // Adds to getNofSlotsRead; any thread may call it while a frame is drawn.
    void countSlotsRead(std::size_t n) { nOfSlotsRead.fetch_add(n, std::memory_order_relaxed); }
    // Calls f once per object of the scene, with the camera set to it.
    static void forEachObject(int width, int height,
                              const std::function<void(const RenderCamera&, const SurfelCollection&)>& f);

private:
    QPointer<RenderView> view;
    std::vector<float> depth;
    int depthWidth = 0;
    int depthHeight = 0;
    std::atomic<std::size_t> nOfSlotsRead{0};
};
