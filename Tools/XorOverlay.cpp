/*
 * Draws an outline with XOR and takes it away by drawing the stored copy again, so an overlay
 * shows at most one at a time.
 */
#include "XorOverlay.h"

#include <QPainter>

void XorOverlay::show(QWidget* view, const QPolygon& outline)
{
    hide();
    if (!view)
        return;
    draw(view, outline);
    drawnOn = view;
    drawnOutline = outline;
    drawn = true;
}

void XorOverlay::hide()
{
    // drawnOn turns null when its view is destroyed, which leaves nothing to redraw.
    if (drawn && drawnOn)
        draw(drawnOn, drawnOutline);
    drawn = false;
}

void XorOverlay::draw(QWidget* view, const QPolygon& outline)
{
    // Outside its paint event the view hands a painter its frame image.
    QPainter painter(view);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
}
