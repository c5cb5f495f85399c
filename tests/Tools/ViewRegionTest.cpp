/*
 * Tests which points a rectangle or lasso region holds, by hand-picked points and, for a long
 * random lasso, by comparison with a slower calculation that shares no code with it. One helper
 * computes the winding number, the other finds points too near the outline for a certain answer,
 * which are left out. Figures without area must give an empty region that explains itself.
 */
#include "ViewRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The winding number by summed angles, independent of the region's banded edge index.
int windingAround(const std::vector<QPointF>& polygon, double x, double y)
{
    // Adds up the signed angle each edge spans as seen from the point. From the centre of a square
    // four quarter turns make 2 pi, so 1; from outside they cancel to 0; a loop drawn twice gives
    // 2.
    double angle = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i] - QPointF(x, y), b = polygon[(i + 1) % polygon.size()] - QPointF(x, y);
        // The atan2 of cross and dot product is the signed angle between the two vectors, whatever
        // their lengths.
        angle += std::atan2(a.x() * b.y() - a.y() * b.x(), a.x() * b.x() + a.y() * b.y());
    }
    // The sum is a whole number of turns but for rounding errors, which lround removes.
    return int(std::lround(angle / (2.0 * M_PI)));
}

// Tells whether the point is within 1e-4 of an edge; the limit is compared squared, as 1e-8.
bool isOnOutline(const std::vector<QPointF>& polygon, double x, double y)
{
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], ab = polygon[(i + 1) % polygon.size()] - a, ap = QPointF(x, y) - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        // Clamping keeps the nearest point on the edge: for (0, 0) to (10, 0) and the point (13,
        // 4), 1.3 becomes 1 and the squared distance is 25. An edge of no length would divide by
        // zero, so its start is used.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF off = ap - ab * t;
        if (QPointF::dotProduct(off, off) < 1e-8)
            return true;
    }
    return false;
}

struct PointCase
{
    const char* name;
    double x, y;
    bool inside;
};

TEST(ViewRegionTest, ARectangleHoldsItsEdgesWhicheverCornersAreGiven)
{
    // Edges and corners belong to the region, while 0.01 beyond them is outside. y grows
    // downwards.
    const PointCase cases[] = {
        {"centre", 20, 15, true},   {"left edge", 10, 15, true},  {"corner", 30, 20, true},
        {"just left", 9.99, 15, false}, {"below", 20, 20.01, false}, {"far away", -1e6, 1e6, false},
        {"not a number", std::nan(""), 15, false},
    };
    // Both orders of one diagonal, then the other diagonal: all three mean x from 10 to 30 and y
    // from 10 to 20.
    for (const auto& corners : {std::pair{QPointF(10, 10), QPointF(30, 20)}, std::pair{QPointF(30, 20), QPointF(10, 10)},
                                std::pair{QPointF(10, 20), QPointF(30, 10)}}) {
        const ViewRegion region = ViewRegion::rectangle(corners.first, corners.second);
        ASSERT_FALSE(region.isEmpty());
        for (const PointCase& c : cases)
            EXPECT_EQ(region.contains(c.x, c.y), c.inside) << c.name;
    }
}

// Non-zero winding: the notch of a U is outside, both loops of a figure eight and a loop drawn
// twice are inside.
TEST(ViewRegionTest, ALassoHoldsWhatItsOutlineWindsAround)
{
    const ViewRegion u = ViewRegion::lasso({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}});
    // The loops meet at (10, 10) and wind in opposite directions, +1 and -1; both count, as
    // neither is 0.
    const ViewRegion eight = ViewRegion::lasso({{0, 0}, {20, 20}, {20, 0}, {0, 20}});
    // Winds twice round, where an even-odd rule would call the inside outside.
    const ViewRegion twice = ViewRegion::lasso({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(u.contains(5, 20));
    EXPECT_TRUE(u.contains(15, 5));
    EXPECT_FALSE(u.contains(15, 20)) << "the notch";
    EXPECT_TRUE(eight.contains(4, 10));
    EXPECT_TRUE(eight.contains(16, 10));
    EXPECT_FALSE(eight.contains(10, 2));
    EXPECT_TRUE(twice.contains(5, 5));
    EXPECT_FALSE(twice.contains(15, 5));
}

// A long, self-crossing random lasso against the winding number, at points on and between its
// vertices' rows: the band index must miss no edge. Points on the outline may go either way.
TEST(ViewRegionTest, ALongLassoAgreesWithTheWindingNumberEverywhere)
{
    // A fixed seed repeats the same lasso, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 400);
    std::vector<QPointF> points;
    for (int i = 0; i < 200; ++i)
        points.emplace_back(std::round(coordinate(random)), std::round(coordinate(random)));
    const ViewRegion region = ViewRegion::lasso(points);
    ASSERT_FALSE(region.isEmpty());
    int inside = 0;
    for (double y = 0.25; y < 400; y += 3.0)
        for (double x = 0.25; x < 400; x += 3.0) {
            if (isOnOutline(points, x, y))
                continue;
            const bool expected = windingAround(points, x, y) != 0;
            ASSERT_EQ(region.contains(x, y), expected) << x << ", " << y;
            inside += expected ? 1 : 0;
        }
    // Guards against a lasso that encloses next to nothing, where agreement would prove little:
    // over 1000 of the 134 by 134 samples must be inside.
    EXPECT_GT(inside, 1000);
}

TEST(ViewRegionTest, FiguresWithoutAreaAreEmptyAndSayWhy)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        ViewRegion region;
        // Compared as the beginning of the message, so more text may follow.
        const char* why;
    };
    const Case cases[] = {
        {"one column", ViewRegion::rectangle({5, 5}, {5, 50}), "the rectangle has no area"},
        {"one row", ViewRegion::rectangle({5, 5}, {50, 5}), "the rectangle has no area"},
        {"infinite corner", ViewRegion::rectangle({5, 5}, {inf, 50}), "a corner of the rectangle is not a finite number"},
        {"two points", ViewRegion::lasso({{0, 0}, {10, 10}}), "the lasso has fewer than three distinct points"},
        {"two points repeated", ViewRegion::lasso({{0, 0}, {10, 10}, {0, 0}, {10, 10}}), "the lasso has fewer than three distinct points"},
        {"on a line", ViewRegion::lasso({{0, 0}, {5, 5}, {10, 10}, {2, 2}}), "the lasso has no area"},
        {"not finite", ViewRegion::lasso({{0, 0}, {5, std::nan("")}, {10, 0}}), "a point of the lasso is not a finite number"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure of any check below.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.region.isEmpty());
        EXPECT_TRUE(c.region.getWhyEmpty().startsWith(c.why)) << c.region.getWhyEmpty().toStdString();
        // (5, 5) is a corner of the rectangles and lies on several of the lassos, so a region that
        // kept its edges despite being empty would show here.
        EXPECT_FALSE(c.region.contains(5, 5));
    }
}

} // namespace
