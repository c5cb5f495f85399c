#include "MergedCopies.h"
#include "NeighbourRows.h"
#include "NeighbourSpacing.h"
#include "SpatialOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

struct Shape
{
    std::string name;
    std::function<std::vector<Vector3D>()> make;
};

std::vector<Vector3D> sphere(std::size_t n, unsigned seed, float radius = 1.0f, Vector3D centre = Vector3D(0, 0, 0))
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss;
    std::vector<Vector3D> points;
    for (std::size_t i = 0; i < n; ++i) {
        Vector3D p(gauss(random), gauss(random), gauss(random));
        p.normalize();
        points.push_back(centre + p * radius);
    }
    return points;
}

std::vector<Vector3D> joined(std::vector<Vector3D> a, const std::vector<Vector3D>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The shapes where a grid goes wrong first: density that changes by orders of magnitude, points
// far from the rest, too few points for a neighbourhood, a lattice where every distance ties,
// a line, points on the grid's own faces.
const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"sphere", [] { return sphere(20000, 1); }},
        {"dense cap on a sparse sphere", [] { return joined(sphere(2000, 2), sphere(20000, 3, 0.01f, Vector3D(1, 0, 0))); }},
        {"outliers", [] {
             std::vector<Vector3D> points = sphere(10000, 4);
             std::mt19937 random(5);
             std::uniform_real_distribution<float> far(-50.0f, 50.0f);
             for (int i = 0; i < 40; ++i)
                 points.push_back(Vector3D(far(random), far(random), far(random)));
             return points;
         }},
        {"one point", [] { return std::vector<Vector3D>{Vector3D(1, 2, 3)}; }},
        {"two points", [] { return std::vector<Vector3D>{Vector3D(0, 0, 0), Vector3D(0, 0, 1)}; }},
        {"seven points", [] { return sphere(7, 6); }},
        {"eight points", [] { return sphere(8, 7); }},
        {"lattice", [] {
             std::vector<Vector3D> points;
             for (int x = 0; x < 40; ++x)
                 for (int y = 0; y < 40; ++y)
                     for (int z = 0; z < 3; ++z)
                         points.push_back(Vector3D(float(x) * 0.25f, float(y) * 0.25f, float(z) * 0.25f));
             return points;
         }},
        {"line", [] {
             std::vector<Vector3D> points;
             for (int i = 0; i < 5000; ++i)
                 points.push_back(Vector3D(float(i) * 1e-3f, 0.0f, 0.0f));
             return points;
         }},
        {"far from the origin", [] {
             std::vector<Vector3D> points = sphere(5000, 8, 1.0f, Vector3D(1e5f, -2e5f, 3e4f));
             return points;
         }},
    };
    return all;
}

// The spacing of the shape's places, in the spatial order, by the grid and by the tree.
void spacingsOf(const std::vector<Vector3D>& positions, double cellFill, std::vector<float>& byGrid, std::vector<float>& byTree)
{
    const SpatialOrder::Grid grid = SpatialOrder::gridFor(positions);
    std::vector<Vector3D> ordered;
    for (std::uint32_t i : SpatialOrder::of(positions, grid))
        ordered.push_back(positions[i]);
    const MergedCopies places(std::span<const Vector3D>(ordered.data(), ordered.size()));
    const std::vector<Vector3D> distinct(places.positions(), places.positions() + places.count());
    byGrid.assign(distinct.size(), -1.0f);
    NeighbourSpacing::measure(grid, distinct.data(), distinct.size(), byGrid.data(), cellFill);
    byTree = NeighbourRows::find(distinct, NeighbourRows::spacingNeighbour + 1).spacing;
}

// Cells as full as the estimation uses, and emptier ones, where the k nearest often lie beyond
// the cells around a point and only the bound on their distance keeps the search exact, and
// fuller ones.
TEST(NeighbourSpacing, IsTheTreeSearchsSpacingBitForBit)
{
    for (const Shape& shape : shapes())
        for (const double cellFill : {NeighbourSpacing::pointsPerCell, 0.7, 1.5, 20.0}) {
            SCOPED_TRACE(shape.name + ", " + std::to_string(cellFill) + " points a cell");
            std::vector<float> byGrid, byTree;
            spacingsOf(shape.make(), cellFill, byGrid, byTree);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < byGrid.size(); ++i)
                differing += byGrid[i] == byTree[i] ? 0 : 1;
            EXPECT_EQ(differing, 0u) << "of " << byGrid.size();
        }
}

TEST(NeighbourSpacing, SaysWhetherSomeSpacingIsZero)
{
    const std::vector<Vector3D> one{Vector3D(1, 2, 3)};
    float spacing = -1.0f;
    EXPECT_TRUE(NeighbourSpacing::measure(SpatialOrder::gridFor(one), one.data(), 1, &spacing));
    EXPECT_EQ(spacing, 0.0f);
    std::vector<Vector3D> points = sphere(100, 9);
    const SpatialOrder::Grid grid = SpatialOrder::gridFor(points);
    std::vector<Vector3D> ordered;
    for (std::uint32_t i : SpatialOrder::of(points, grid))
        ordered.push_back(points[i]);
    std::vector<float> spacings(ordered.size());
    EXPECT_FALSE(NeighbourSpacing::measure(grid, ordered.data(), ordered.size(), spacings.data()));
}

} // namespace
