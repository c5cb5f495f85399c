#include "ViewRegion.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Twice the signed area of the triangle a, b, c: zero when the three lie on one line.
double cross(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
}

bool allFinite(const std::vector<QPointF>& points)
{
    for (const QPointF& p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ViewRegion", text);
}

} // namespace

ViewRegion::ViewRegion(Shape figureShape, const std::vector<QPointF>& figurePoints)
    : shape(figureShape), points(figurePoints)
{
}

ViewRegion ViewRegion::rectangle(const QPointF& corner0, const QPointF& corner1)
{
    ViewRegion region(Shape::Rectangle, {corner0, corner1});
    if (!allFinite(region.points))
        region.whyEmpty = tr("a corner of the rectangle is not a finite number");
    else if (corner0.x() == corner1.x() || corner0.y() == corner1.y())
        region.whyEmpty = tr("the rectangle has no area: its corners lie on one row or one column of pixels");
    else
        region.findBounds();
    return region;
}

ViewRegion ViewRegion::lasso(const std::vector<QPointF>& lassoPoints)
{
    ViewRegion region(Shape::Lasso, lassoPoints);
    region.whyEmpty = region.findWhyLassoIsEmpty();
    if (region.isEmpty())
        return region;
    region.findBounds();
    region.indexEdgesByBand();
    return region;
}

QString ViewRegion::getStepName() const
{
    return shape == Shape::Rectangle ? tr("Rectangle Selection") : tr("Lasso Selection");
}

QString ViewRegion::findWhyLassoIsEmpty() const
{
    if (!allFinite(points))
        return tr("a point of the lasso is not a finite number");
    // The first point, the first one apart from it, and the first one off the line through both.
    std::size_t second = 1;
    while (second < points.size() && points[second] == points[0])
        ++second;
    std::size_t distinct = second < points.size() ? 2 : 1;
    for (std::size_t i = second + 1; i < points.size(); ++i) {
        if (cross(points[0], points[second], points[i]) != 0.0)
            return QString();
        if (points[i] != points[0] && points[i] != points[second])
            distinct = 3;
    }
    if (distinct < 3)
        return tr("the lasso has fewer than three distinct points");
    return tr("the lasso has no area: all its points lie on one line");
}

void ViewRegion::findBounds()
{
    minX = maxX = points[0].x();
    minY = maxY = points[0].y();
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
}

// Horizontal bands over the lasso's height, about two per edge: a point is tested only against the
// edges whose rows reach into its band. An edge goes into every band between those of its ends, and
// bandOf is monotonic, so a point on an edge's rows always finds that edge in its band.
void ViewRegion::indexEdgesByBand()
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        if (a.y() != b.y())
            edges.push_back(Edge{a.x(), a.y(), b.x(), b.y()});
    }
    nOfBands = std::clamp<std::size_t>(2 * edges.size(), 1, 4096);
    bandsPerPixel = double(nOfBands) / (maxY - minY);
    bandStarts.assign(nOfBands + 2, 0);
    const auto bandsOf = [this](const Edge& edge) {
        return std::make_pair(bandOf(std::min(edge.y0, edge.y1)), bandOf(std::max(edge.y0, edge.y1)));
    };
    // Count per band, then place each edge after the counts before it.
    for (const Edge& edge : edges) {
        const auto [first, last] = bandsOf(edge);
        for (std::size_t band = first; band <= last; ++band)
            ++bandStarts[band + 2];
    }
    for (std::size_t band = 2; band < bandStarts.size(); ++band)
        bandStarts[band] += bandStarts[band - 1];
    bandEdges.resize(bandStarts.back());
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        const auto [first, last] = bandsOf(edges[e]);
        for (std::size_t band = first; band <= last; ++band)
            bandEdges[bandStarts[band + 1]++] = e;
    }
    bandStarts.pop_back();
}
