#pragma once

#include "ViewRegion.h"

#include <QPoint>
#include <QPolygon>

#include <vector>

// The rectangle or lasso a person draws with the mouse, in view port pixels: a rectangle from the
// press to the cursor, a lasso along the cursor's path. A lasso keeps at most maxLassoPoints points,
// the cursor's among them: when it would have more, every second one goes and from then on the
// cursor must move twice as far before it adds the next. So what is shown is what is selected and
// what a macro records, however long the hand went on.
class SelectionFigure
{
public:
    static constexpr std::size_t maxLassoPoints = 256;

    void start(ViewRegion::Shape shape, const QPoint& press);
    void moveTo(const QPoint& cursor);

    ViewRegion::Shape getShape() const { return shape; }
    // Whether the cursor ever left the press's pixel.
    bool hasMoved() const { return moved; }
    // The outline to draw, closed from its last point back to the first.
    QPolygon getOutline() const;
    ViewRegion getRegion() const;

private:
    std::vector<QPoint> lassoPoints() const;

    ViewRegion::Shape shape = ViewRegion::Shape::Rectangle;
    QPoint press, cursor;
    // The lasso's points before the cursor, each at least spacing pixels (along x or y) from the
    // one before.
    std::vector<QPoint> kept;
    int spacing = 1;
    bool moved = false;
};
