#pragma once

#include <QImage>
#include <QWidget>

class RendererInterface;

// The render view: shows the frame that the current renderer (RendererManager) drew, and keeps it
// as an image so that tools can paint overlays onto it. A QPainter opened on the view outside its
// paint event paints onto the frame image (and the view updates), so XOR figures painted twice
// leave the frame exactly as it was. A re-render replaces the frame, wiping every overlay, and then
// tells RendererManager::notifyRendererWidgetRepainted so that the current tool can paint its
// overlays again.
//
// Scene changes (renderFrame, sceneMoved, activeObjectChanged, objectModified) schedule one
// re-render, however many arrive before the event loop gets to it. Mouse and key events are not
// handled here: the tool manager filters them.
class RenderView : public QWidget
{
    Q_OBJECT

public:
    explicit RenderView(QWidget* parent = nullptr);
    ~RenderView() override;

    // The frame as shown, overlays included.
    const QImage& getFrame() const { return frame; }
    // The depth of the frame shown at pixel (x, y): that of the renderer that drew it, 1 for
    // background, outside the view or before the first frame.
    float getDepth(int x, int y) const;

    bool isRenderPending() const { return renderPending; }

    QSize sizeHint() const override { return QSize(800, 600); }
    QSize minimumSizeHint() const override { return QSize(320, 240); }

    // A renderer that is going away; the view stops asking it for depths.
    void forgetRenderer(const RendererInterface* renderer);

public slots:
    // Renders at the next turn of the event loop, once for any number of calls.
    void scheduleRender();
    // Renders now, repaints and notifies; what scripted sessions use.
    void renderNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QPaintDevice* redirected(QPoint* offset) const override;

private slots:
    void renderIfPending();

private:
    // Gives the frame the widget's size; true when it changed.
    bool fitFrameToWidget();
    void fillBackground();

    QImage frame;
    const RendererInterface* lastRenderer = nullptr;
    bool renderPending = false;
    bool inPaintEvent = false;
};
