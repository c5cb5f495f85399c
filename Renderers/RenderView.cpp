/*
 * Turns scene signals into at most one queued render and keeps the result as an image that
 * paintEvent copies to the screen. scheduleRender sets renderPending and queues renderIfPending,
 * which calls renderNow; that fits the frame to the widget, lets the current renderer fill it, and
 * then announces the repaint. lastRenderer is set only while the frame holds that renderer's
 * picture, so depths match what is shown.
 */
#include "RenderView.h"

#include "Configuration.h"
#include "FrameBuffer.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"

#include <QPainter>

RenderView::RenderView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The frame covers every pixel, so Qt need not clear the widget before painting it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Scene* scene = Scene::getInstance();
    connect(scene, &Scene::renderFrame, this, &RenderView::scheduleRender);
    connect(scene, &Scene::sceneMoved, this, &RenderView::scheduleRender);
    connect(scene, &Scene::activeObjectChanged, this, &RenderView::scheduleRender);
    connect(scene, &Scene::objectModified, this, &RenderView::scheduleRender);
}

RenderView::~RenderView() = default;

float RenderView::getDepth(int x, int y) const
{
    return lastRenderer ? lastRenderer->getDepth(x, y) : 1.0f;
}

void RenderView::forgetRenderer(const RendererInterface* renderer)
{
    // If another renderer has drawn since, its depths remain valid and the pointer stays.
    if (lastRenderer == renderer)
        lastRenderer = nullptr;
}

void RenderView::scheduleRender()
{
    if (renderPending)
        return;
    renderPending = true;
    QMetaObject::invokeMethod(this, &RenderView::renderIfPending, Qt::QueuedConnection);
}

void RenderView::renderIfPending()
{
    // A direct renderNow in the meantime has cleared the flag, and the queued call then does
    // nothing.
    if (renderPending)
        renderNow();
}

void RenderView::renderNow()
{
    // Cleared before rendering, so that a change signalled from here on queues a new render.
    renderPending = false;
    // A hidden view gets no resize event, yet its size counts.
    if (fitFrameToWidget())
        RendererManager::getInstance()->notifyRendererStateChanged();
    if (frame.isNull())
        return;
    RendererInterface* renderer = RendererManager::getInstance()->getCurrentRenderer();
    if (renderer->isRendererReady()) {
        renderer->renderFrame(frame);
        lastRenderer = renderer;
    } else {
        fillBackground();
        lastRenderer = nullptr;
    }
    // update only requests a paint event, so overlays painted during the notification below are
    // already in the frame when it is shown.
    update();
    RendererManager::getInstance()->notifyRendererWidgetRepainted();
}

bool RenderView::fitFrameToWidget()
{
    // A null frame measures 0 x 0, while an empty widget may measure 0 x 5: the second test keeps
    // that from counting as a change.
    if (frame.size() == size() || (frame.isNull() && size().isEmpty()))
        return false;
    // A new QImage has undefined pixels, hence the fill straight after.
    frame = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
    fillBackground();
    lastRenderer = nullptr;
    Configuration::getInstance()->setViewPortSize(size());
    return true;
}

void RenderView::fillBackground()
{
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        std::fill(line, line + frame.width(), FrameBuffer::getBackgroundColor(y, frame.height()));
    }
}

void RenderView::paintEvent(QPaintEvent*)
{
    // While this is set, redirected gives the painter the widget itself; otherwise the frame would
    // be painted onto itself.
    inPaintEvent = true;
    QPainter painter(this);
    if (frame.isNull())
        painter.fillRect(rect(), QColor(FrameBuffer::getBackgroundColor(0, 1)));
    else
        painter.drawImage(0, 0, frame);
    painter.end();
    inPaintEvent = false;
}

void RenderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // renderNow may have fitted the frame before this event arrived; nothing is left to do then.
    if (!fitFrameToWidget())
        return;
    scheduleRender();
    RendererManager::getInstance()->notifyRendererStateChanged();
}

QPaintDevice* RenderView::redirected(QPoint* offset) const
{
    if (inPaintEvent || frame.isNull())
        return QWidget::redirected(offset);
    // The frame's origin is the widget's top left corner, so painters need no shift.
    if (offset)
        *offset = QPoint(0, 0);
    // Painting from outside the paint event: it lands on the frame, which must then be shown.
    const_cast<RenderView*>(this)->update();
    return const_cast<QImage*>(&frame);
}
