#pragma once

#include <QObject>

class RendererInterface;

// Knows the main renderer (splats) and the preview renderer (points) and which of the two draws the
// view now. Until the editor registers its renderers both are a stand-in that is never ready.
class RendererManager : public QObject
{
    Q_OBJECT

public:
    static RendererManager* getInstance();

    RendererInterface* getMainRenderer() const { return mainRenderer; }
    RendererInterface* getPreviewRenderer() const { return previewRenderer; }
    // The renderer that draws the next frame.
    RendererInterface* getCurrentRenderer() const { return previewEnabled ? previewRenderer : mainRenderer; }

    // The manager does not own them; null restores the stand-in.
    void setMainRenderer(RendererInterface* renderer);
    void setPreviewRenderer(RendererInterface* renderer);

    bool isPreviewRendererEnabled() const { return previewEnabled; }
    // Switches to the preview (on) or the main renderer; rerender asks the views to render anew.
    void setPreviewRendererEnabled(bool on, bool rerender = true);

    // The renderer the user chose to see (View > Renderer). A drag may show the other one for a
    // while and gives the view back to this one when it ends.
    bool isPreviewRendererChosen() const { return previewChosen; }
    void choosePreviewRenderer(bool on);

    // The render view calls this after every repaint that replaced its frame.
    void notifyRendererWidgetRepainted();
    // The render view calls this when it becomes ready or stops being ready.
    void notifyRendererStateChanged();

signals:
    void renderersChanged();
    void rendererChosen(bool preview);
    void rendererWidgetRepainted();

private:
    RendererManager();

    RendererInterface* nullRenderer;
    RendererInterface* mainRenderer;
    RendererInterface* previewRenderer;
    bool previewEnabled = false;
    bool previewChosen = false;
};
