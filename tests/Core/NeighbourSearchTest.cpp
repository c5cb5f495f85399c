/*
 * Checks the nearest-neighbour searches against a plain scan over the points, which ranks by
 * squared distance and then by index, so that ties have one right order. Results are read in two
 * ways: from the search object itself after setSourcePoint or queryPosition, and from a Neighbours
 * object that the caller holds and passes in. The number of neighbours is set before a query. A
 * search may also be bounded by the results of an earlier query, which must not change what it
 * finds.
 */
#include "KdTree.h"
#include "KnnIndex.h"
#include "NeighbourHood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Stays in float and takes no root, so grid points equally far from a query give equal values and
// the index decides their rank.
float squaredDistance(const Vector3D& a, const Vector3D& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The k smallest (squared distance, index) pairs over the finite points, nearest first.
std::vector<std::pair<float, unsigned>> bruteForce(const std::vector<Vector3D>& points, const Vector3D& q, unsigned k)
{
    // Pairs compare by distance first and index second. Leaving out non-finite points also keeps
    // NaN distances away from the sort, which needs a consistent order.
    std::vector<std::pair<float, unsigned>> all;
    for (unsigned i = 0; i < points.size(); ++i)
        if (points[i].isFinite())
            all.emplace_back(squaredDistance(points[i], q), i);
    std::sort(all.begin(), all.end());
    // Only ever shrinks: with k = 20 and 7 finite points, 7 pairs are left.
    all.resize(std::min<std::size_t>(k, all.size()));
    return all;
}

// Coordinates lie in [-1, 1). The fixed seed repeats the same points on each run of a build, so a
// failure can be reproduced.
std::vector<Vector3D> randomPoints(unsigned n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<Vector3D> points(n);
    for (Vector3D& p : points)
        p = Vector3D(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

// Compares the distances with no tolerance, because both results must come from the same
// arithmetic. The size check returns early, which keeps the ranks below in range for both.
void expectSameBits(const Neighbours& actual, const Neighbours& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (unsigned i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual.getIndex(i), expected.getIndex(i)) << "rank " << i;
        EXPECT_EQ(actual.getSquaredDistance(i), expected.getSquaredDistance(i)) << "rank " << i;
    }
}

// Both searches, and their caller-held queries, must report exactly the brute-force neighbours,
// in the same order; a search bounded by the previous query's results, the same bits.
void expectMatchesBruteForce(const std::vector<Vector3D>& points, const std::vector<Vector3D>& queries, unsigned k)
{
    // The last argument is the leaf size, which EdgeCounts also tries at 1.
    NeighbourHood neighbourHood(points.data(), unsigned(points.size()), 10);
    KdTree tree(points.data(), unsigned(points.size()), 10);
    neighbourHood.setNofNeighbours(k);
    tree.setNOfNeighbours(k);
    // previous is empty for the first query, so findNeighboursNear must also work with no earlier
    // results to go by.
    Neighbours ofNeighbourHood, ofTree, previous, bounded;
    for (const Vector3D& q : queries) {
        // Runs before setSourcePoint(q), while the search object still holds the results of the
        // query before.
        neighbourHood.findNeighboursNear(q, previous, bounded);
        const auto expected = bruteForce(points, q, k);
        neighbourHood.setSourcePoint(q);
        tree.queryPosition(q);
        neighbourHood.findNeighbours(q, ofNeighbourHood);
        tree.findNeighbours(q, ofTree);
        // The expected size is the smaller of k and the number of finite points. These checks stop
        // the function before the loop could read a rank that one of the results lacks.
        ASSERT_EQ(neighbourHood.getNofNeighbours(), expected.size());
        ASSERT_EQ(tree.getNOfFoundNeighbours(), expected.size());
        ASSERT_EQ(ofNeighbourHood.size(), expected.size());
        ASSERT_EQ(ofTree.size(), expected.size());
        for (unsigned i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ofNeighbourHood.getIndex(i), expected[i].second) << "rank " << i;
            // The two ways to read one search must agree exactly; only the comparison with the
            // brute-force distance below allows for rounding.
            EXPECT_EQ(ofNeighbourHood.getSquaredDistance(i), neighbourHood.getSquaredDistance(i));
            EXPECT_EQ(ofTree.getIndex(i), expected[i].second);
            EXPECT_EQ(KdTree::distanceOf(ofTree, i), tree.getFoundNeighbourDistance(i));
            EXPECT_EQ(neighbourHood.getNeighbourPositionIndex(i), expected[i].second) << "rank " << i;
            EXPECT_FLOAT_EQ(neighbourHood.getSquaredDistance(i), expected[i].first);
            EXPECT_EQ(tree.getFoundNeighbourIndex(i), expected[i].second);
            // KdTree reports plain distances where NeighbourHood reports squared ones, hence the
            // root.
            EXPECT_FLOAT_EQ(tree.getFoundNeighbourDistance(i), std::sqrt(expected[i].first));
        }
        expectSameBits(bounded, ofNeighbourHood);
        // The next query is bounded by these results, however far away it lies: the random queries
        // jump about, so the bound is often a poor one.
        previous = ofNeighbourHood;
    }
}

} // namespace

TEST(NeighbourSearchTest, RandomPointsMatchBruteForce)
{
    const std::vector<Vector3D> points = randomPoints(2000, 1);
    const std::vector<Vector3D> queries = randomPoints(50, 2);
    for (unsigned k : {1u, 8u, 50u})
        expectMatchesBruteForce(points, queries, k);
}

TEST(NeighbourSearchTest, AQueryPointOfTheSetComesFirstAtDistanceZero)
{
    const std::vector<Vector3D> points = randomPoints(500, 3);
    NeighbourHood neighbourHood(points.data(), unsigned(points.size()), 10);
    neighbourHood.setNofNeighbours(5);
    for (unsigned i = 0; i < points.size(); i += 37) {
        neighbourHood.setSourcePoint(points[i]);
        // The point itself must win at exactly 0, since a finite float minus itself is 0. This
        // relies on the random set having no earlier copy of the same point.
        EXPECT_EQ(neighbourHood.getNeighbourPositionIndex(0), i);
        EXPECT_EQ(neighbourHood.getSquaredDistance(0), 0.0f);
    }
}

TEST(NeighbourSearchTest, DuplicatesAndGridTiesComeInIndexOrder)
{
    // Four copies of each corner of a unit grid: every query has many exact ties.
    std::vector<Vector3D> points;
    // With the copies outermost, the copies of a corner are 9 indices apart. The corner (1, 1) has
    // index 1 * 3 + 1 = 4, so the query there with k = 6 gives 4, 13, 22, 31 and then, at distance
    // 1, the indices 1 and 3.
    for (int copy = 0; copy < 4; ++copy)
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                points.emplace_back(float(x), float(y), 0.0f);
    // The last query is equally far from four corners, which makes 16 ties at squared distance
    // 0.5. With k = 17 the final place goes to the lowest index at 2.5, which is 2 for the corner
    // (0, 2).
    const std::vector<Vector3D> queries = {Vector3D(1, 1, 0), Vector3D(0, 0, 0), Vector3D(0.5f, 0.5f, 0)};
    for (unsigned k : {1u, 3u, 6u, 17u})
        expectMatchesBruteForce(points, queries, k);
}

// As the blending field walks its grid: each query bounded by the one a small step before, on a
// grid of points with many exact ties, in steps small and large; and a bound far too small.
TEST(NeighbourSearchTest, ASearchBoundedByANearbyQueryFindsTheSameBits)
{
    std::vector<Vector3D> points;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 30; ++y)
            points.emplace_back(0.1f * float(x), 0.1f * float(y), 0.0f);
    const std::vector<Vector3D> scattered = randomPoints(3000, 11);
    // as_const makes both pointers the same type, which the braced list needs. The first set has
    // the ties, the second has hardly any.
    for (const std::vector<Vector3D>* set : {&std::as_const(points), &scattered})
        for (float step : {0.01f, 0.05f, 0.4f}) {
            NeighbourHood neighbourHood(set->data(), unsigned(set->size()), 10);
            neighbourHood.setNofNeighbours(50);
            // Declared inside the loop, so each walk starts with no bound from another set or
            // step.
            Neighbours previous, plain, bounded;
            for (int i = 0; i < 60; ++i) {
                // z rises steadily while x and y wrap around, so some moves are larger than the
                // step. With step 0.4 the walk ends at z = 22.6, far outside both sets.
                const Vector3D node(0.05f * float(i % 7), 0.1f * float(i % 5), -1.0f + step * float(i));
                neighbourHood.findNeighbours(node, plain);
                neighbourHood.findNeighboursNear(node, previous, bounded);
                expectSameBits(bounded, plain);
                previous = plain;
            }
        }

    const KnnIndex index(scattered.data(), scattered.size(), 10);
    Neighbours plain, tooTight;
    for (const Vector3D& q : randomPoints(10, 12)) {
        index.search(q, 20, plain);
        // Twenty points do not lie within so small a bound, yet all 20 must come back: the bound
        // may speed up a search but must not cut its result short.
        index.search(q, 20, tooTight, 1e-12f);
        expectSameBits(tooTight, plain);
    }
}

TEST(NeighbourSearchTest, EdgeCounts)
{
    const std::vector<Vector3D> points = randomPoints(7, 4);
    // k larger than n is clamped to n.
    expectMatchesBruteForce(points, randomPoints(5, 5), 20);

    NeighbourHood clamped(points.data(), 7, 10);
    clamped.setNofNeighbours(50);
    // The count is already clamped before any query has run.
    EXPECT_EQ(clamped.getNofNeighbours(), 7u);

    // k = 0 finds nothing.
    clamped.setNofNeighbours(0);
    clamped.setSourcePoint(points[0]);
    EXPECT_EQ(clamped.getNofNeighbours(), 0u);

    // n = 0 finds nothing, with or without a points array.
    NeighbourHood empty(nullptr, 0, 10);
    // Setting k and querying must both cope with a null array when n is 0.
    empty.setNofNeighbours(8);
    EXPECT_EQ(empty.getNofNeighbours(), 0u);
    empty.setSourcePoint(Vector3D(0, 0, 0));
    EXPECT_EQ(empty.getNofNeighbours(), 0u);
    KdTree emptyTree(points.data(), 0, 10);
    emptyTree.setNOfNeighbours(3);
    emptyTree.queryPosition(Vector3D(0, 0, 0));
    EXPECT_EQ(emptyTree.getNOfFoundNeighbours(), 0u);

    // Leaf sizes from 1 up give the same answers.
    NeighbourHood tiny(points.data(), 7, 1);
    tiny.setNofNeighbours(3);
    tiny.setSourcePoint(points[2]);
    EXPECT_EQ(tiny.getNeighbourPositionIndex(0), 2u);
}

TEST(NeighbourSearchTest, NonFinitePointsAreNeverFound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Vector3D> points = randomPoints(300, 6);
    // One bad coordinate is enough to rule a point out. Index 0 gets infinity, 7 NaN, 14 infinity
    // and so on, which leaves 257 of the 300 points to be found.
    for (unsigned i = 0; i < points.size(); i += 7)
        points[i] = Vector3D(i % 2 ? nan : inf, 0, 0);
    expectMatchesBruteForce(points, randomPoints(20, 7), 10);

    // A set of nothing but NaNs has no neighbours to offer.
    std::vector<Vector3D> allNan(5, Vector3D(nan, nan, nan));
    NeighbourHood none(allNan.data(), 5, 10);
    none.setNofNeighbours(3);
    // The clamp counts finite points only, so 3 becomes 0 here even before a query.
    EXPECT_EQ(none.getNofNeighbours(), 0u);
    none.setSourcePoint(Vector3D(0, 0, 0));
    EXPECT_EQ(none.getNofNeighbours(), 0u);

    // A non-finite query finds nothing.
    NeighbourHood some(points.data(), unsigned(points.size()), 10);
    some.setNofNeighbours(4);
    some.setSourcePoint(Vector3D(nan, 0, 0));
    EXPECT_EQ(some.getNofNeighbours(), 0u);
    some.setSourcePoint(Vector3D(0, inf, 0));
    EXPECT_EQ(some.getNofNeighbours(), 0u);
}

// Threads share one neighbourhood and one tree, each with its own results; the results of the
// last setSourcePoint and queryPosition stay.
TEST(NeighbourSearchTest, ThreadsQueryOneSearchAtOnceWithTheirOwnResults)
{
    const std::vector<Vector3D> points = randomPoints(5000, 8);
    const std::vector<Vector3D> queries = randomPoints(1200, 9);
    NeighbourHood neighbourHood(points.data(), unsigned(points.size()), 10);
    KdTree tree(points.data(), unsigned(points.size()), 10);
    neighbourHood.setNofNeighbours(12);
    tree.setNOfNeighbours(12);
    // Stored before the threads start and read again after they end, to show that findNeighbours
    // leaves these results alone.
    neighbourHood.setSourcePoint(points[17]);
    tree.queryPosition(points[17]);

    constexpr unsigned nOfThreads = 4;
    // Each thread appends only to its own list, so no lock is needed.
    std::vector<std::vector<std::uint32_t>> found(nOfThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nOfThreads; ++t)
        threads.emplace_back([&, t] {
            Neighbours mine, alsoMine;
            // Thread t takes the queries t, t + 4, t + 8 and so on, 300 of the 1200 each.
            for (std::size_t q = t; q < queries.size(); q += nOfThreads) {
                neighbourHood.findNeighbours(queries[q], mine);
                tree.findNeighbours(queries[q], alsoMine);
                // A disagreement between the two searches is stored as ~0u, which is no point's
                // index, so the comparison after the join fails on it.
                for (unsigned i = 0; i < mine.size(); ++i)
                    found[t].push_back(mine.getIndex(i) == alsoMine.getIndex(i) ? mine.getIndex(i) : ~0u);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    for (unsigned t = 0; t < nOfThreads; ++t) {
        std::size_t next = 0;
        // Walks the queries with the same stride as the thread did, so next runs through found[t]
        // in the order it was filled.
        for (std::size_t q = t; q < queries.size(); q += nOfThreads)
            for (const auto& [distance, index] : bruteForce(points, queries[q], 12))
                ASSERT_EQ(found[t][next++], index) << "query " << q;
        // Catches surplus results: each thread must have stored exactly 300 * 12 = 3600 indices.
        EXPECT_EQ(next, found[t].size());
    }
    EXPECT_EQ(neighbourHood.getNeighbourPositionIndex(0), 17u);
    EXPECT_EQ(tree.getFoundNeighbourIndex(0), 17u);
}
