#include "RendererManager.h"

#include "RendererInterface.h"
#include "Scene.h"

namespace {

// Stands in for a renderer before the editor has one, so callers never meet a null renderer.
class NullRenderer : public RendererInterface
{
public:
    bool isRendererReady() const override { return false; }
    float getDepth(int, int) const override { return 1.0f; }
    QWidget* getRendererWidget() const override { return nullptr; }
    void renderFrame(QImage&) override {}
};

} // namespace

RendererManager::RendererManager()
    : nullRenderer(new NullRenderer()), mainRenderer(nullRenderer), previewRenderer(nullRenderer)
{
}

RendererManager* RendererManager::getInstance()
{
    static RendererManager* instance = new RendererManager();
    return instance;
}

void RendererManager::setMainRenderer(RendererInterface* renderer)
{
    mainRenderer = renderer ? renderer : nullRenderer;
    emit renderersChanged();
}

void RendererManager::setPreviewRenderer(RendererInterface* renderer)
{
    previewRenderer = renderer ? renderer : nullRenderer;
    emit renderersChanged();
}

void RendererManager::setPreviewRendererEnabled(bool on, bool rerender)
{
    const bool changed = on != previewEnabled;
    previewEnabled = on;
    // Emitted after the flag is stored, so a listener asking for the current renderer gets the new
    // one.
    if (changed)
        emit renderersChanged();
    if (rerender)
        Scene::getInstance()->emitRenderFrameSignal();
}

void RendererManager::choosePreviewRenderer(bool on)
{
    const bool changed = on != previewChosen;
    previewChosen = on;
    // Runs even when the choice stays the same, which ends a temporary switch to the other
    // renderer.
    setPreviewRendererEnabled(on, true);
    if (changed)
        emit rendererChosen(on);
}

void RendererManager::notifyRendererWidgetRepainted()
{
    emit rendererWidgetRepainted();
}

void RendererManager::notifyRendererStateChanged()
{
    emit renderersChanged();
}
