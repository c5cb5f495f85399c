#pragma once

#include <QPointF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// A closed figure in view port pixels (origin top left, y down) that selects what shows inside it:
// a rectangle between two opposite corners, edges included, or a lasso, the polygon through its
// points closed from the last one back to the first. A lasso may cross itself: a point is inside
// where the outline winds around it (the non-zero rule), so that a part circled twice stays inside
// and a loop where the hand overshot the start adds to the figure instead of cutting a hole in it.
// contains() is safe to call from many threads at once; it looks only at the edges that span the
// point's row band, so a lasso of hundreds of points costs about as much as a rectangle.
class ViewRegion
{
public:
    enum class Shape { Rectangle, Lasso };

    static ViewRegion rectangle(const QPointF& corner0, const QPointF& corner1);
    static ViewRegion lasso(const std::vector<QPointF>& points);

    Shape getShape() const { return shape; }
    // The two corners or the lasso's points, as given.
    const std::vector<QPointF>& getPoints() const { return points; }
    // What the Edit menu and the history call a selection with this figure.
    QString getStepName() const;
    // Empty when the figure encloses an area; otherwise why it encloses none, for a message.
    const QString& getWhyEmpty() const { return whyEmpty; }
    bool isEmpty() const { return !whyEmpty.isEmpty(); }

    // Whether (x, y) lies inside; false for a point that is not finite and for an empty figure.
    bool contains(double x, double y) const
    {
        if (!(x >= minX && x <= maxX && y >= minY && y <= maxY))
            return false;
        return shape == Shape::Rectangle || windsAround(x, y);
    }

private:
    struct Edge
    {
        double x0, y0, x1, y1;
    };

    ViewRegion(Shape shape, const std::vector<QPointF>& points);
    void findBounds();
    QString findWhyLassoIsEmpty() const;
    void indexEdgesByBand();
    // For y within the bounds.
    std::size_t bandOf(double y) const
    {
        return std::min(std::size_t((y - minY) * bandsPerPixel), nOfBands - 1);
    }

    bool windsAround(double x, double y) const
    {
        const std::size_t band = bandOf(y);
        int winding = 0;
        for (std::uint32_t e = bandStarts[band]; e < bandStarts[band + 1]; ++e) {
            const Edge& edge = edges[bandEdges[e]];
            // Which side of the edge the point lies on; each edge counts from its lower end up to,
            // not including, its upper end, so a vertex on the point's row is counted once.
            const double side = (edge.x1 - edge.x0) * (y - edge.y0) - (x - edge.x0) * (edge.y1 - edge.y0);
            if (edge.y0 <= y) {
                if (edge.y1 > y && side > 0.0)
                    ++winding;
            } else if (edge.y1 <= y && side < 0.0) {
                --winding;
            }
        }
        return winding != 0;
    }

    Shape shape;
    std::vector<QPointF> points;
    QString whyEmpty;
    // An empty figure's bounds hold no point.
    double minX = 1.0, minY = 1.0, maxX = 0.0, maxY = 0.0;
    std::vector<Edge> edges;
    // The edges that span band b are bandEdges[bandStarts[b] .. bandStarts[b + 1]).
    std::vector<std::uint32_t> bandStarts;
    std::vector<std::uint32_t> bandEdges;
    std::size_t nOfBands = 1;
    double bandsPerPixel = 0.0;
};
