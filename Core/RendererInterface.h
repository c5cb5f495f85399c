#pragma once

class QImage;
class QWidget;

// A renderer of the scene into the render view. The first three operations are what tools rely on.
class RendererInterface
{
public:
    virtual ~RendererInterface();

    // True once the renderer has a widget with a non-empty view port.
    virtual bool isRendererReady() const = 0;
    // Depth in [0, 1] of the renderer's last frame at pixel (x, y); 1 for background or outside.
    virtual float getDepth(int x, int y) const = 0;
    // The render view it draws into (null when it has none).
    virtual QWidget* getRendererWidget() const = 0;

    // Renders the active scene into frame (RGB32, the view port's size) and keeps the depth of
    // this frame for getDepth.
    virtual void renderFrame(QImage& frame) = 0;
};
