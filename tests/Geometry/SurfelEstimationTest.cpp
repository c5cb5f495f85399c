/*
 * Runs the estimation of normals and splat axes on synthetic clouds whose true normals follow from
 * a formula, and measures how far the results agree. A cloud starts with positions and perhaps
 * some normals or axes, where a zero vector means unknown; the estimation fills the gaps in place
 * and the test then reads the same arrays. The orientation is also run alone, on true normals with
 * random signs, so that its errors cannot hide behind those of the normals' directions. Further
 * tests cover holes between splats, coincident points, clouds too small to define a surface, and
 * stopping halfway. The random generators have fixed seeds, so the thresholds are met or missed
 * repeatably.
 */
#include "NeighbourHood.h"
#include "NeighbourRows.h"
#include "NormalOrientation.h"
#include "SpatialOrder.h"
#include "SurfelEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float pi = 3.14159265f;

// Normalizing three independent Gaussian values spreads the points evenly over the unit sphere.
// The result is also the outward normal at that point.
Vector3D onSphere(std::mt19937& random)
{
    std::normal_distribution<float> gauss;
    Vector3D p(gauss(random), gauss(random), gauss(random));
    p.normalize();
    return p;
}

// A torus around the z axis: not convex, so orienting towards a centre would fail on its inside.
Vector3D onTorus(std::mt19937& random, Vector3D* normal)
{
    std::uniform_real_distribution<float> angle(0.0f, 2.0f * pi);
    // The angle u runs around the z axis and v around the tube. Both are uniform, so points lie
    // denser on the inner side, at radius 0.65, than on the outer one, at 1.35.
    const float u = angle(random), v = angle(random);
    const float big = 1.0f, small = 0.35f;
    *normal = Vector3D(std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v));
    return Vector3D(std::cos(u) * big, std::sin(u) * big, 0.0f) + *normal * small;
}

double fractionAgreeing(const PointSet& cloud, const std::vector<Vector3D>& truth, float minimumDot)
{
    std::size_t agreeing = 0;
    for (std::size_t i = 0; i < truth.size(); ++i)
        agreeing += Vector3D::dotProduct(cloud.normals[i], truth[i]) > minimumDot ? 1 : 0;
    return double(agreeing) / double(truth.size());
}

TEST(SurfelEstimation, NormalsAreUnitAndOrientedOutwardsOnClosedShapes)
{
    std::mt19937 random(7);
    PointSet sphere;
    std::vector<Vector3D> sphereTruth;
    // Two spheres apart: the second is a part of its own that the spread cannot reach.
    for (int i = 0; i < 4000; ++i) {
        const Vector3D p = onSphere(random);
        // Scaling and moving a sphere leaves its normals as they are, so p is the true normal for
        // both spheres.
        sphere.positions.push_back(i % 2 ? p : p * 0.5f + Vector3D(5, 0, -3));
        sphereTruth.push_back(p);
    }
    PointSet torus;
    std::vector<Vector3D> torusTruth;
    for (int i = 0; i < 8000; ++i) {
        Vector3D n;
        torus.positions.push_back(onTorus(random, &n));
        torusTruth.push_back(n);
    }
    for (PointSet* cloud : {&sphere, &torus}) {
        SurfelEstimation::complete(*cloud);
        for (const Vector3D& n : cloud->normals)
            ASSERT_NEAR(n.getLength(), 1.0f, 1e-5f);
    }
    // Comparing with exactly 1.0 works because equal counts divide to 1 without rounding; a single
    // normal on the wrong side fails it.
    EXPECT_EQ(fractionAgreeing(sphere, sphereTruth, 0.0f), 1.0);
    EXPECT_GT(fractionAgreeing(sphere, sphereTruth, 0.98f), 0.99);
    EXPECT_EQ(fractionAgreeing(torus, torusTruth, 0.0f), 1.0);
    EXPECT_GT(fractionAgreeing(torus, torusTruth, 0.95f), 0.98);
}

TEST(SurfelEstimation, KnownNormalsStayAndDecideTheOrientationOfTheRest)
{
    std::mt19937 random(3);
    PointSet cloud;
    // Inward is the opposite of what a closed shape gets by itself, so the result can only come
    // from the 60 given normals.
    std::vector<Vector3D> inwards;
    for (int i = 0; i < 3000; ++i) {
        const Vector3D p = onSphere(random);
        cloud.positions.push_back(p);
        inwards.push_back(-p);
        // A few inward normals given; the rest unknown.
        cloud.normals.push_back(i % 50 == 0 ? -p : Vector3D(0, 0, 0));
    }
    SurfelEstimation::complete(cloud);
    EXPECT_EQ(fractionAgreeing(cloud, inwards, 0.0f), 1.0);
    // Steps of 50 hit exactly the given normals. They must come back unchanged to the last bit,
    // neither turned nor normalized anew.
    for (std::size_t i = 0; i < cloud.normals.size(); i += 50)
        EXPECT_EQ(cloud.normals[i], inwards[i]);
}

TEST(SurfelEstimation, AnOpenSheetFacesUpwards)
{
    // An open sheet has no inside to decide the sign, so upwards is the rule. The slope of 0.02
    // along x gives a true normal with z = 1 / sqrt(1.0004), about 0.9998, well above the limit
    // below.
    PointSet sheet;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            sheet.positions.emplace_back(float(x), float(y), 0.02f * float(x));
    SurfelEstimation::complete(sheet);
    for (const Vector3D& n : sheet.normals)
        ASSERT_GT(n.z, 0.99f);
}

TEST(SurfelEstimation, BothSidesOfAThinPartFaceOutwards)
{
    // A flat ellipsoid, thinner than a neighbourhood is wide: neighbours across it have opposite
    // normals that are nonetheless consistent.
    std::mt19937 random(5);
    PointSet disc;
    std::vector<Vector3D> truth;
    const float thickness = 0.05f;
    for (int i = 0; i < 20000; ++i) {
        const Vector3D u = onSphere(random);
        disc.positions.emplace_back(u.x, u.y, u.z * thickness);
        // The gradient of the ellipsoid at this point is (u.x, u.y, u.z / thickness); multiplying
        // it by the thickness gives this vector without changing its direction.
        Vector3D n(u.x * thickness, u.y * thickness, u.z);
        n.normalize();
        truth.push_back(n);
    }
    SurfelEstimation::complete(disc);
    // Not all points are required to be right here: fewer than 200 of the 20000 may face the wrong
    // way.
    EXPECT_GT(fractionAgreeing(disc, truth, 0.0f), 0.99);
}

// Orientation given the true normals with random signs: every point must come out right, however
// the blocks cut the model into pieces.
TEST(NormalOrientation, PiecesOfAnyBlocksComeOutConsistent)
{
    std::mt19937 random(13);
    struct Shape
    {
        const char* name;
        std::vector<Vector3D> positions, truth;
        std::vector<std::uint8_t> fixed;
    };
    // The first two shapes leave the fixed flags empty, and the loop below fills them with zeros.
    // The third marks the 60 points whose inward normal is given.
    Shape spheres{"two spheres", {}, {}, {}}, torus{"torus", {}, {}, {}}, anchored{"inward where given", {}, {}, {}};
    for (int i = 0; i < 4000; ++i) {
        const Vector3D p = onSphere(random);
        spheres.positions.push_back(i % 2 ? p : p * 0.5f + Vector3D(5, 0, -3));
        spheres.truth.push_back(p);
    }
    for (int i = 0; i < 8000; ++i) {
        Vector3D n;
        torus.positions.push_back(onTorus(random, &n));
        torus.truth.push_back(n);
    }
    for (int i = 0; i < 3000; ++i) {
        const Vector3D p = onSphere(random);
        anchored.positions.push_back(p);
        anchored.truth.push_back(-p);
        anchored.fixed.push_back(i % 50 == 0);
    }
    std::bernoulli_distribution coin;
    for (Shape* shape : {&spheres, &torus, &anchored}) {
        const std::size_t n = shape->positions.size();
        if (shape->fixed.empty())
            shape->fixed.assign(n, 0);
        // The order estimation uses, where blocks are compact, and the file's random order,
        // where they are scattered and nearly every point is a piece of its own.
        std::vector<std::uint32_t> morton = SpatialOrder::of(shape->positions);
        // The identity order keeps the points as they were generated.
        std::vector<std::uint32_t> fileOrder(n);
        for (std::uint32_t i = 0; i < n; ++i)
            fileOrder[i] = i;
        for (const std::vector<std::uint32_t>* order : {&morton, &fileOrder})
            for (std::size_t blockSize : {std::size_t(1), std::size_t(64), std::size_t(1000), NormalOrientation::defaultBlockSize}) {
                SCOPED_TRACE(testing::Message() << shape->name << (order == &morton ? ", Morton order" : ", file order")
                                                << ", blocks of " << blockSize);
                std::vector<Vector3D> positions, truth, normals;
                std::vector<std::uint8_t> fixed;
                // Positions, truth, flags and normals are reordered together, so that one index
                // still means one point in all of them.
                for (std::uint32_t i : *order) {
                    positions.push_back(shape->positions[i]);
                    truth.push_back(shape->truth[i]);
                    fixed.push_back(shape->fixed[i]);
                    // A fixed normal must start out right, since the others are oriented by it.
                    // The rest are turned around with a chance of one half.
                    normals.push_back(fixed.back() || coin(random) ? truth.back() : -truth.back());
                }
                // Searched after the reordering, because the rows hold indices into the positions
                // passed here.
                const NeighbourRows neighbours = NeighbourRows::find(positions, SurfelEstimation::nOfNeighbours);
                NormalOrientation::orient(positions, neighbours.indices.data(), neighbours.k, fixed, normals, blockSize);
                // The input differs from the truth in sign alone, so a dot product that is not
                // positive means a wrong sign, not a poor direction.
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < n; ++i)
                    wrong += Vector3D::dotProduct(normals[i], truth[i]) > 0.0f ? 0 : 1;
                EXPECT_EQ(wrong, 0u);
            }
    }
}

// Whether some splat covers the surface point: it lies within the splat's ellipse, near its plane.
bool isCovered(const PointSet& cloud, NeighbourHood& neighbours, const Vector3D& point)
{
    neighbours.setSourcePoint(point);
    for (unsigned int j = 0; j < neighbours.getNofNeighbours(); ++j) {
        const std::size_t i = neighbours.getNeighbourPositionIndex(j);
        const Vector3D d = point - cloud.positions[i];
        const Vector3D& one = cloud.axisOne[i];
        const Vector3D& two = cloud.axisTwo[i];
        // Dividing by the squared length measures the offset in units of the axis: with an axis of
        // length 0.02 and an offset of 0.01 along it, u is 0.0002 / 0.0004 = 0.5. The ellipse's
        // edge is then where u * u + v * v equals 1. A zero axis gives 0 / 0, which fails the
        // comparison and covers nothing.
        const float u = Vector3D::dotProduct(d, one) / one.getSquaredLength();
        const float v = Vector3D::dotProduct(d, two) / two.getSquaredLength();
        const float h = std::fabs(Vector3D::dotProduct(d, cloud.normals[i]));
        if (u * u + v * v <= 1.0f && h < 0.5f * one.getLength())
            return true;
    }
    return false;
}

TEST(SurfelEstimation, SplatsFromTheSpacingCoverTheSurfaceWithoutHoles)
{
    // Uneven sampling: random positions, four times denser on one half than on the other.
    std::mt19937 random(11);
    PointSet cloud;
    for (int i = 0; i < 6000; ++i) {
        Vector3D p = onSphere(random);
        // Keeps all points on the positive x side and one in four of the others, roughly 3750 of
        // the 6000.
        if (p.x > 0.0f || i % 4 == 0)
            cloud.positions.push_back(p);
    }
    SurfelEstimation::complete(cloud);
    NeighbourHood neighbours(cloud.positions.data(), unsigned(cloud.positions.size()), 10);
    // A probe looks at its 16 nearest centres only, so a point covered solely by a splat from
    // farther away would count as a hole.
    neighbours.setNofNeighbours(16);
    int holes = 0;
    // Fresh random points on the sphere, not the cloud's own, so the gaps between centres are
    // probed too.
    for (int i = 0; i < 20000; ++i)
        holes += isCovered(cloud, neighbours, onSphere(random)) ? 0 : 1;
    EXPECT_EQ(holes, 0);

    for (std::size_t i = 0; i < cloud.getNofPoints(); ++i) {
        const Vector3D& one = cloud.axisOne[i];
        const Vector3D& two = cloud.axisTwo[i];
        ASSERT_NEAR(Vector3D::dotProduct(one, cloud.normals[i]), 0.0f, 1e-5f);
        ASSERT_NEAR(Vector3D::dotProduct(one, two), 0.0f, 1e-5f);
        // The first axis, the second axis and the normal form a right-handed system; swapping the
        // axes would turn the splat's face around.
        ASSERT_GT(Vector3D::dotProduct(Vector3D::crossProduct(one, two), cloud.normals[i]), 0.0f);
    }
}

// Copies of a point tie at distance 0 in every search among them, which made the search quadratic
// (100,000 copies took half a minute); they share one entry now, and so their normal and spacing.
// Splats stay within the model, and all of them together cover only a few times its extent
// squared: two coincident clusters no longer get splats that each cover the view.
TEST(SurfelEstimation, CopiesShareTheirPlaceAndSplatsStayBounded)
{
    std::mt19937 random(5);
    std::vector<Vector3D> sphere(2000);
    for (Vector3D& p : sphere)
        p = onSphere(random);
    PointSet copies;
    for (int copy = 0; copy < 10; ++copy)
        copies.positions.insert(copies.positions.end(), sphere.begin(), sphere.end());
    // Ten copies of 2000 points and 5000 more of point 7 make 25000 points.
    copies.positions.insert(copies.positions.end(), 5000, sphere[7]);
    // One copy of point 3 knows its normal: the other copies of that place take it.
    copies.normals.assign(copies.positions.size(), Vector3D(0, 0, 0));
    const Vector3D given(0.6f, 0.0f, 0.8f);
    // Index 8003 is point 3 in the fifth copy, so its normal has to reach copies both before and
    // after it.
    copies.normals[2000 * 4 + 3] = given;

    PointSet clusters;
    // Two places 0.001 apart with 1500 points each: a neighbour search that counted copies would
    // find nothing but distance 0.
    for (int i = 0; i < 3000; ++i)
        clusters.positions.push_back(i % 2 ? Vector3D(0.001f, 0, 0) : Vector3D(0, 0, 0));

    for (PointSet* cloud : {&copies, &clusters}) {
        SurfelEstimation::complete(*cloud);
        const double extent = cloud->extent();
        // The bound shrinks with the number of points: for 25000 it is about 0.051 of the extent,
        // for 3000 about 0.146. The last factor leaves room for rounding.
        const double bound = 8.0 * extent / std::sqrt(double(cloud->getNofPoints())) * 1.0001;
        for (std::size_t i = 0; i < cloud->getNofPoints(); ++i) {
            ASSERT_NEAR(cloud->normals[i].getLength(), 1.0f, 1e-5f) << i;
            ASSERT_GT(cloud->axisOne[i].getLength(), 0.0f) << i;
            ASSERT_LE(cloud->axisOne[i].getLength(), bound) << i;
            ASSERT_LE(cloud->axisTwo[i].getLength(), bound) << i;
        }
    }
    for (std::size_t i = 0; i < copies.getNofPoints(); ++i) {
        // Maps a point to the first one at its place: 8003 becomes 3, and anything from 20000 on
        // becomes 7.
        const std::size_t original = i < 20000 ? i % 2000 : 7;
        ASSERT_EQ(copies.normals[i], original == 3 ? given : copies.normals[original]) << i;
        ASSERT_EQ(copies.axisOne[i].getLength(), copies.axisOne[original].getLength()) << i;
    }
    std::vector<Vector3D> outwards(copies.positions.begin(), copies.positions.end());
    // On the unit sphere the position is the outward normal. The ten copies of point 3 carry a
    // given normal unrelated to it, but they are just 0.04 percent of the points.
    EXPECT_GT(fractionAgreeing(copies, outwards, 0.9f), 0.97);
}

TEST(SurfelEstimation, OnlyTheUnknownSplatsAreEstimated)
{
    std::mt19937 random(8);
    PointSet cloud;
    for (int i = 0; i < 500; ++i) {
        cloud.positions.push_back(onSphere(random));
        cloud.normals.push_back(cloud.positions.back());
        const bool known = i % 3 != 0;
        // The known axes are not tangent to the sphere, so any estimation that touched them would
        // change them and fail the exact comparison below.
        cloud.axisOne.push_back(known ? Vector3D(0.01f, 0, 0) : Vector3D(0, 0, 0));
        cloud.axisTwo.push_back(known ? Vector3D(0, 0.02f, 0) : Vector3D(0, 0, 0));
    }
    SurfelEstimation::complete(cloud);
    for (std::size_t i = 0; i < cloud.getNofPoints(); ++i) {
        if (i % 3 != 0) {
            EXPECT_EQ(cloud.axisOne[i], Vector3D(0.01f, 0, 0));
            EXPECT_EQ(cloud.axisTwo[i], Vector3D(0, 0.02f, 0));
        } else {
            EXPECT_NEAR(Vector3D::dotProduct(cloud.axisOne[i], cloud.normals[i]), 0.0f, 1e-6f);
            // Each of 500 points has about 4 * pi / 500 = 0.025 of the area, a spacing near 0.16.
            // The limit lies far below that, yet above the given length of 0.01.
            EXPECT_GT(cloud.axisOne[i].getLength(), 0.02f) << "from the spacing of 500 points on a sphere";
        }
    }
}

TEST(SurfelEstimation, DegenerateCloudsGetUsableSurfels)
{
    // A single point, a pair and five copies of one point define no plane, and two of them have no
    // spacing either. The results must still be unit normals and finite axes, with the first one
    // longer than zero.
    for (const std::vector<Vector3D>& positions : {std::vector<Vector3D>{Vector3D(1, 2, 3)},
                                                   std::vector<Vector3D>{Vector3D(0, 0, 0), Vector3D(1, 0, 0)},
                                                   std::vector<Vector3D>(5, Vector3D(4, 4, 4))}) {
        PointSet cloud;
        cloud.positions = positions;
        SurfelEstimation::complete(cloud);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_NEAR(cloud.normals[i].getLength(), 1.0f, 1e-6f);
            EXPECT_GT(cloud.axisOne[i].getLength(), 0.0f);
            EXPECT_TRUE(cloud.axisOne[i].isFinite() && cloud.axisTwo[i].isFinite());
        }
    }
}

} // namespace

namespace {

// Opening shows the estimation's progress between its passes, and Esc there stops it.
TEST(SurfelEstimation, ReportsBetweenItsPassesAndStopsWhenAsked)
{
    std::mt19937 random(9);
    PointSet cloud;
    for (int i = 0; i < 2000; ++i)
        cloud.positions.push_back(onSphere(random));
    std::vector<int> told;
    PointSet completed = cloud;
    EXPECT_TRUE(SurfelEstimation::complete(completed, [&](int percent) {
        told.push_back(percent);
        return true;
    }));
    // Enough reports for the loop below to stop the estimation early, midway and late.
    ASSERT_GE(told.size(), 3u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // Reports fall strictly between 0 and 100, since they come between passes, not before the
    // first or after the last.
    EXPECT_GT(told.front(), 0);
    EXPECT_LT(told.back(), 100);

    for (std::size_t stop = 0; stop < told.size(); ++stop) {
        std::size_t calls = 0;
        PointSet stopped = cloud;
        // The callback agrees to the first stop calls and refuses the next: with stop = 2 it
        // answers true, true, false, and the count ends at 3. A higher count would mean that work
        // went on after the refusal.
        EXPECT_FALSE(SurfelEstimation::complete(stopped, [&](int) { return calls++ < stop; })) << "stopped at report " << stop;
        EXPECT_EQ(calls, stop + 1) << "nothing more is reported once it stops";
    }
}

} // namespace
