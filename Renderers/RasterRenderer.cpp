/*
 * Runs a frame for the renderers derived from it: renderFrame prepares the image and the depth
 * buffer, then calls draw, which can use forEachObject to visit the scene's visible objects. The
 * depths stay until the next frame, and getDepth reads them.
 */
#include "RasterRenderer.h"

#include "RenderCamera.h"
#include "RenderView.h"
#include "Scene.h"
#include "Transformer.h"

RasterRenderer::RasterRenderer(RenderView* renderView) : view(renderView) {}

RasterRenderer::~RasterRenderer()
{
    if (view)
        view->forgetRenderer(this);
}

bool RasterRenderer::isRendererReady() const
{
    return view && view->width() > 0 && view->height() > 0;
}

float RasterRenderer::getDepth(int x, int y) const
{
    // Checked against the size of the last frame, not the view's; outside it the answer is the
    // background's depth.
    if (x < 0 || y < 0 || x >= depthWidth || y >= depthHeight)
        return 1.0f;
    return depth[std::size_t(y) * std::size_t(depthWidth) + std::size_t(x)];
}

QWidget* RasterRenderer::getRendererWidget() const
{
    return view.data();
}

void RasterRenderer::renderFrame(QImage& frame)
{
    if (frame.format() != QImage::Format_RGB32 && !frame.isNull())
        frame = frame.convertToFormat(QImage::Format_RGB32);
    const int width = frame.isNull() ? 0 : frame.width();
    const int height = frame.isNull() ? 0 : frame.height();
    depthWidth = width;
    depthHeight = height;
    nOfSlotsRead.store(0, std::memory_order_relaxed);
    if (width == 0 || height == 0) {
        depth.clear();
        return;
    }
    // Depths of the previous frame can survive the resize, so draw has to write every pixel.
    depth.resize(std::size_t(width) * std::size_t(height));
    draw(frame, depth);
}

Camera RasterRenderer::getFrameCamera(int width, int height)
{
    return Transformer::getSceneTransformer()->getCamera(QSize(width, height));
}

void RasterRenderer::forEachObject(int width, int height,
                                   const std::function<void(const RenderCamera&, const SurfelCollection&)>& f)
{
    RenderCamera camera(getFrameCamera(width, height));
    const Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        if (!object->isVisible())
            continue;
        // One camera serves the objects in turn, so f must be done with it before returning.
        camera.setObject(object);
        f(camera, *object->getSurfelCollection());
    }
}
