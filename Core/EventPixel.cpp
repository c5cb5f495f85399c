/*
 * Rounds a mouse event's position towards zero to whole pixels, each axis on its own; a NaN or
 * infinite coordinate becomes 0.
 */
#include "EventPixel.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

int clampedCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -double(maxEventCoordinate), double(maxEventCoordinate)));
}

} // namespace

QPoint eventPixel(const QMouseEvent* event)
{
    const QPointF at = event->position();
    return QPoint(clampedCoordinate(at.x()), clampedCoordinate(at.y()));
}
