// The estimation on all cores against the same on one: every normal and axis bit for bit.
#include <tbb/task_arena.h>

#include "NeighbourRows.h"
#include "NormalOrientation.h"
#include "SurfelEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Random points on two spheres and a torus, in random order: a model in several parts, large
// enough that every pass splits it into many pieces (the orientation's blocks among them).
std::vector<Vector3D> model(std::size_t n, std::uint32_t seed)
{
    // A fixed seed gives the same cloud on each run, so a difference between arenas cannot come
    // from the input.
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss;
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::vector<Vector3D> points;
    for (std::size_t i = 0; i < n; ++i) {
        // The index modulo 3 picks the part: 0 the unit sphere at the origin, 1 a sphere of radius
        // 0.5 around (8, 0, 1), 2 a torus with ring radius 3 and tube radius 0.4. The torus ends
        // 3.4 from the z axis and the small sphere begins at x = 7.5, so the parts never touch.
        if (i % 3 == 2) {
            const float u = angle(random), v = angle(random);
            const Vector3D ring(std::cos(u), std::sin(u), 0.0f);
            points.push_back(ring * (3.0f + 0.4f * std::cos(v)) + Vector3D(0.0f, 0.0f, 0.4f * std::sin(v)));
            continue;
        }
        Vector3D p(gauss(random), gauss(random), gauss(random));
        p.normalize();
        points.push_back(i % 3 == 0 ? p : p * 0.5f + Vector3D(8.0f, 0.0f, 1.0f));
    }
    return points;
}

// Leaves normals, radii and axes empty, so that all of the estimation has to run.
PointSet positionsOnly(std::size_t n)
{
    PointSet points;
    points.positions = model(n, 1);
    return points;
}

PointSet withSomeNormals(std::size_t n)
{
    PointSet points = positionsOnly(n);
    // A zero vector stands for an unknown normal. With 60000 points, 619 get the unit vector
    // below, which has nothing to do with the surface: the runs must agree, not be right.
    points.normals.assign(n, Vector3D(0, 0, 0));
    for (std::size_t i = 0; i < n; i += 97)
        points.normals[i] = Vector3D(0.0f, 0.6f, 0.8f);
    return points;
}

PointSet withAllNormals(std::size_t n)
{
    PointSet points = positionsOnly(n);
    for (const Vector3D& p : points.positions) {
        Vector3D normal = p + Vector3D(0.1f, 0.2f, 0.3f);
        normal.normalize();
        points.normals.push_back(normal);
    }
    return points;
}

PointSet withCopies(std::size_t n)
{
    PointSet points;
    const std::vector<Vector3D> places = model(n / 10, 2);
    for (int copy = 0; copy < 9; ++copy)
        points.positions.insert(points.positions.end(), places.begin(), places.end());
    // For n = 60000 there are 6000 places and nine copies of them, 54000 points; the remaining
    // 6000 all land on place 5, which then holds 6009 points.
    points.positions.insert(points.positions.end(), n - points.positions.size(), places[5]);
    points.normals.assign(points.positions.size(), Vector3D(0, 0, 0));
    // Place 11 in the fifth copy, index 24011 for n = 60000, is the one point with a known normal.
    // The index needs more than 11 places, so n must be at least 120.
    points.normals[places.size() * 4 + 11] = Vector3D(1, 0, 0);
    return points;
}

PointSet withRadiiAndSomeAxes(std::size_t n)
{
    PointSet points = withAllNormals(n);
    points.radii.assign(n, 0.01f);
    points.axisOne.assign(n, Vector3D(0, 0, 0));
    points.axisTwo.assign(n, Vector3D(0, 0, 0));
    // Two thirds of the axes stay zero, meaning unknown, so given and estimated splats mix within
    // one cloud.
    for (std::size_t i = 0; i < n; i += 3) {
        points.axisOne[i] = Vector3D(0.02f, 0, 0);
        points.axisTwo[i] = Vector3D(0, 0.02f, 0);
    }
    return points;
}

// Compares bytes, not values: 0.0 and -0.0 count as different although == calls them equal. T must
// therefore have no padding. The first difference ends this function, but not the calling test.
template <class T>
void expectSameBits(const std::vector<T>& parallel, const std::vector<T>& sequential, const char* what)
{
    ASSERT_EQ(parallel.size(), sequential.size()) << what;
    for (std::size_t i = 0; i < parallel.size(); ++i)
        ASSERT_EQ(std::memcmp(&parallel[i], &sequential[i], sizeof(T)), 0) << what << " of point " << i;
}

// Takes the points by value, so both runs start from the same untouched input. Parallel work
// started inside execute is held to the arena's number of threads.
PointSet estimatedOn(tbb::task_arena& arena, PointSet points)
{
    arena.execute([&] { EXPECT_TRUE(SurfelEstimation::complete(points)); });
    return points;
}

TEST(ParallelEstimation, AllCoresGiveTheSequentialResultBitForBit)
{
    constexpr std::size_t n = 60000;
    const struct
    {
        const char* name;
        PointSet (*make)(std::size_t);
    } cases[] = {
        {"normals and axes from the positions", positionsOnly},
        {"some normals given, which orient the rest", withSomeNormals},
        {"normals given, axes from the spacing", withAllNormals},
        {"tenfold copies and a pile of one point", withCopies},
        {"normals and radii given, some axes", withRadiiAndSomeAxes},
    };
    tbb::task_arena oneThread(1);
    tbb::task_arena allCores(tbb::task_arena::automatic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSet input = c.make(n);
        const PointSet sequential = estimatedOn(oneThread, input);
        const PointSet parallel = estimatedOn(allCores, input);
        expectSameBits(parallel.normals, sequential.normals, "normal");
        expectSameBits(parallel.axisOne, sequential.axisOne, "first axis");
        expectSameBits(parallel.axisTwo, sequential.axisTwo, "second axis");
        // Two empty results would also compare equal, so the sizes are checked against n.
        ASSERT_EQ(sequential.normals.size(), n);
        ASSERT_EQ(sequential.axisOne.size(), n);
    }
}

// The orientation alone in the file's random order with small blocks, where nearly every point
// is a piece of its own and the pieces' links are many.
TEST(ParallelEstimation, OrientationOfScatteredPiecesIsTheSameOnAllCores)
{
    const std::vector<Vector3D> positions = model(20000, 3);
    const NeighbourRows rows = NeighbourRows::find(positions, SurfelEstimation::nOfNeighbours);
    std::mt19937 random(4);
    std::bernoulli_distribution coin;
    std::vector<Vector3D> signs;
    // The position itself serves as the normal, with a random sign. It is neither unit length nor
    // perpendicular to the surface on most parts, which does no harm where two runs are merely
    // compared.
    for (const Vector3D& p : positions)
        signs.push_back(coin(random) ? p : -p);
    // No normal is fixed, so the signs are left entirely to the orientation.
    const std::vector<std::uint8_t> fixed(positions.size(), 0);
    const auto orientedOn = [&](tbb::task_arena& arena) {
        std::vector<Vector3D> normals = signs;
        // Blocks of 64 cut the 20000 points into 313 blocks. The normals are turned in place,
        // hence the fresh copy of the signs for each run.
        arena.execute([&] { NormalOrientation::orient(positions, rows.indices.data(), rows.k, fixed, normals, 64); });
        return normals;
    };
    tbb::task_arena oneThread(1);
    tbb::task_arena allCores(tbb::task_arena::automatic);
    expectSameBits(orientedOn(allCores), orientedOn(oneThread), "normal");
}

} // namespace
