/*
 * Turns mouse positions into a figure, given out as an outline to draw and as a region to select
 * with, both from the same points. start must come first: the lasso code reads kept.back(), which
 * needs the point that start puts there.
 */
#include "SelectionFigure.h"

#include <cstdlib>

void SelectionFigure::start(ViewRegion::Shape figureShape, const QPoint& at)
{
    shape = figureShape;
    press = cursor = at;
    kept.assign(1, at);
    spacing = 1;
    moved = false;
}

void SelectionFigure::moveTo(const QPoint& at)
{
    cursor = at;
    moved = moved || at != press;
    if (shape != ViewRegion::Shape::Lasso)
        return;
    const QPoint step = at - kept.back();
    if (std::max(std::abs(step.x()), std::abs(step.y())) < spacing)
        return;
    kept.push_back(at);
    // The cursor's own point comes after the kept ones.
    if (kept.size() < maxLassoPoints)
        return;
    // Halving in place keeps the even indices, the press among them: 256 points become 128, and a
    // spacing of 1 becomes 2.
    std::size_t n = 0;
    for (std::size_t i = 0; i < kept.size(); i += 2)
        kept[n++] = kept[i];
    kept.resize(n);
    spacing *= 2;
}

std::vector<QPoint> SelectionFigure::lassoPoints() const
{
    std::vector<QPoint> points = kept;
    // A cursor still within spacing of the last kept point is added here; one just kept is not
    // repeated.
    if (points.back() != cursor)
        points.push_back(cursor);
    return points;
}

QPolygon SelectionFigure::getOutline() const
{
    if (shape == ViewRegion::Shape::Rectangle)
        return QPolygon({press, QPoint(cursor.x(), press.y()), cursor, QPoint(press.x(), cursor.y())});
    const std::vector<QPoint> points = lassoPoints();
    return QPolygon(QList<QPoint>(points.begin(), points.end()));
}

ViewRegion SelectionFigure::getRegion() const
{
    if (shape == ViewRegion::Shape::Rectangle)
        return ViewRegion::rectangle(press, cursor);
    std::vector<QPointF> points;
    for (const QPoint& p : lassoPoints())
        points.emplace_back(p);
    return ViewRegion::lasso(points);
}
