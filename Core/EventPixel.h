#pragma once

#include <QPoint>

class QMouseEvent;

// The pixel of a mouse event, as tools do their integer arithmetic on it. The event's position is
// clamped to +-maxEventCoordinate first: an event from far outside the view (a script, a broken
// device) would overflow an int, and no view is that large.
constexpr int maxEventCoordinate = 1 << 20;
QPoint eventPixel(const QMouseEvent* event);
