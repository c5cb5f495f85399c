// Models from Debian's libcgal-demo data archive, which scripts/install-deps installs.
#include "IoTestFiles.h"

#include "NeighbourHood.h"
#include "NeighbourRows.h"
#include "SplatAxes.h"
#include "OffReader.h"
#include "SurfelEstimation.h"

#include <QProcess>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace {

const char* const archive = "/usr/share/doc/libcgal-demo/data.tar.gz";

class RealFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One extraction serves the whole suite, so the folder is a raw static pointer that
        // TearDownTestSuite deletes, and the files with it. Tests may read them but must not
        // change them, or later tests would see the change.
        folder = new QTemporaryDir;
        QProcess tar;
        // Members are named one by one so that tar unpacks just these models. A name the archive
        // lacks makes tar exit with an error, which SetUp then reports in every test of the suite.
        tar.start("tar", {"-xzf", archive, "-C", folder->path(), "data/points_3/hippo1.ply", "data/points_3/b9_training.ply",
                          "data/points_3/ball.ply", "data/points_3/kitten.xyz", "data/points_3/kitten.off",
                          "data/points_3/oni.pwn", "data/points_3/oni.ply", "data/points_3/spheres.ply",
                          "data/points_3/building.ply", "data/meshes/bunny00.off", "data/meshes/sphere.ply"});
        tar.waitForFinished(120000);
        // The exit code means something only after a normal exit, so a crashed tar is ruled out
        // first.
        extracted = tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
        tarMessage = tar.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // A fatal failure in SetUp keeps the test's body from running, so a failed extraction shows
    // tar's own message instead of a string of missing files.
    void SetUp() override { ASSERT_TRUE(extracted) << "cannot extract models from " << archive << ": " << tarMessage; }

    static QString path(const char* member) { return folder->filePath(QString("data/") + member); }

    static QTemporaryDir* folder;
    static bool extracted;
    static std::string tarMessage;
};

QTemporaryDir* RealFiles::folder = nullptr;
bool RealFiles::extracted = false;
std::string RealFiles::tarMessage;

// Normals come in the collection's order, as in positionsOf, so index i means the same surfel in
// both lists.
std::vector<Vector3D> normalsOf(const Object& object)
{
    std::vector<Vector3D> normals;
    for (const SurfelInterface& s : *object.getSurfelCollection())
        normals.push_back(s.getNormal());
    return normals;
}

std::vector<Vector3D> positionsOf(const Object& object)
{
    std::vector<Vector3D> positions;
    for (const SurfelInterface& s : *object.getSurfelCollection())
        positions.push_back(s.getPosition());
    return positions;
}

// Counts pairs whose angle is below 90 degrees; a dot product of zero or NaN does not count. b
// must be at least as long as a. With a empty the result is 0/0, a NaN, and a check with EXPECT_GT
// fails on it.
double fractionAgreeing(const std::vector<Vector3D>& a, const std::vector<Vector3D>& b)
{
    std::size_t agreeing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        agreeing += Vector3D::dotProduct(a[i], b[i]) > 0.0f ? 1 : 0;
    return double(agreeing) / double(a.size());
}

// Normals estimated from the positions alone.
std::vector<Vector3D> estimatedNormals(const std::vector<Vector3D>& positions)
{
    PointSet cloud;
    cloud.positions = positions;
    SurfelEstimation::complete(cloud);
    return cloud.normals;
}

TEST_F(RealFiles, LoadWithTheirCountsAndUnitNormals)
{
    const std::pair<const char*, std::size_t> models[] = {
        {"points_3/hippo1.ply", 6104},     // binary, double coordinates and normals
        {"points_3/b9_training.ply", 22300}, // binary doubles, colours and a label, no normals
        {"points_3/ball.ply", 31374},      // ascii with an extra property
        {"points_3/kitten.xyz", 5210},     // points with normals
        {"points_3/oni.pwn", 1435},
        {"points_3/kitten.off", 5210},     // OFF without faces
        {"meshes/bunny00.off", 37706},     // a mesh
        {"meshes/sphere.ply", 162},        // an ascii mesh
    };
    for (const auto& [member, count] : models) {
        SCOPED_TRACE(member);
        const SurfelFileReadResult result = readOrFail(path(member));
        ASSERT_TRUE(result.object);
        EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join("\n").toStdString();
        EXPECT_EQ(result.object->getSurfelCollection()->getNofSurfels(), count);
        for (const SurfelInterface& s : *result.object->getSurfelCollection()) {
            // ASSERT rather than EXPECT, so a bad model stops at its first wrong surfel instead of
            // reporting thousands.
            ASSERT_NEAR(s.getNormal().getLength(), 1.0f, 1e-3f);
            ASSERT_GT(s.getTangentAxisOne().getLength(), 0.0f);
        }
    }
    const SurfelFileReadResult coloured = SurfelFileReader::read(path("points_3/b9_training.ply"));
    ASSERT_TRUE(coloured.object);
    // A set keeps one copy of each colour, so its size is the number of distinct colours among the
    // 22300 points.
    std::set<QRgb> colours;
    for (const SurfelInterface& s : *coloured.object->getSurfelCollection())
        colours.insert(s.getDiffuseColor());
    EXPECT_EQ(colours.size(), 4u); // one per label
}

TEST_F(RealFiles, EstimatedNormalsAgreeWithTheModelsOwn)
{
    // The kitten's points without normals against the same points with their normals; the
    // hippo's scan; the bunny's vertices against its face normals.
    const SurfelFileReadResult kitten = readOrFail(path("points_3/kitten.xyz"));
    const SurfelFileReadResult kittenPoints = readOrFail(path("points_3/kitten.off"));
    ASSERT_TRUE(kitten.object && kittenPoints.object);
    // Normals are paired by index, so this holds only because both kitten files list the points in
    // the same order.
    EXPECT_GT(fractionAgreeing(normalsOf(*kitten.object), normalsOf(*kittenPoints.object)), 0.95);

    // Here the reference normals come from the loaded model, and the estimate is made anew from
    // its positions, so the pairing by index holds by construction.
    for (const char* member : {"points_3/hippo1.ply", "meshes/bunny00.off"}) {
        SCOPED_TRACE(member);
        const SurfelFileReadResult model = readOrFail(path(member));
        ASSERT_TRUE(model.object);
        EXPECT_GT(fractionAgreeing(normalsOf(*model.object), estimatedNormals(positionsOf(*model.object))), 0.95);
    }
}

TEST_F(RealFiles, MeshNormalsPointOutwards)
{
    const SurfelFileReadResult sphere = readOrFail(path("meshes/sphere.ply"));
    ASSERT_TRUE(sphere.object);
    const std::vector<Vector3D> positions = positionsOf(*sphere.object);
    // The sum relies on a default constructed vector being zero. Each position is divided before
    // it is added, which gives the mean of the 162 vertices.
    Vector3D centre;
    for (const Vector3D& p : positions)
        centre += p / float(positions.size());
    const std::vector<Vector3D> normals = normalsOf(*sphere.object);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Vector3D out = positions[i] - centre;
        out.normalize();
        // A dot product of 0.9 allows about 26 degrees between the normal and the direction from
        // the centre; a normal pointing inwards gives a negative value and fails.
        EXPECT_GT(Vector3D::dotProduct(normals[i], out), 0.9f);
    }
}

TEST_F(RealFiles, SplatsCoverTheBunnysSurface)
{
    const SurfelFileReadResult bunny = readOrFail(path("meshes/bunny00.off"));
    ASSERT_TRUE(bunny.object);
    // The file is read a second time as a mesh because surfels carry no faces, and the samples
    // must lie on the faces.
    QFile file(path("meshes/bunny00.off"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const PointCloud mesh = OffReader::read(text.constData(), std::size_t(text.size()));

    // Surfels and positions share the collection's order, so an index that the neighbour search
    // returns for a position also picks its surfel. The pointers refer into bunny.object, which
    // must outlive them.
    std::vector<const SurfelInterface*> surfels = surfelsOf(*bunny.object);
    const std::vector<Vector3D> positions = positionsOf(*bunny.object);
    NeighbourHood neighbours(positions.data(), unsigned(positions.size()), 10);
    neighbours.setNofNeighbours(16);
    // Random points on random faces, each inside some splat.
    std::mt19937 random(5);
    // Both bounds are inclusive, hence the minus one. Faces are drawn by index, not by area, so
    // small faces are sampled as often as large ones. The fixed seed repeats the same samples in
    // every run.
    std::uniform_int_distribution<std::size_t> anyFace(0, mesh.getNofFaces() - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int uncovered = 0;
    const int samples = 20000;
    for (int sample = 0; sample < samples; ++sample) {
        // faceStarts gives the offset of a face's first corner in faceIndices. Three corners are
        // used, so of a face with more only the first triangle would be sampled.
        const std::uint32_t* corner = mesh.faceIndices.data() + mesh.faceStarts[anyFace(random)];
        float a = unit(random), b = unit(random);
        // Pairs beyond the triangle's diagonal are mirrored back into it: a = 0.8, b = 0.6 becomes
        // 0.2 and 0.4. This keeps the points evenly spread, where clamping would crowd them on an
        // edge.
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const Vector3D& p0 = mesh.positions[corner[0]];
        const Vector3D q = p0 + (mesh.positions[corner[1]] - p0) * a + (mesh.positions[corner[2]] - p0) * b;
        neighbours.setSourcePoint(q);
        bool covered = false;
        for (unsigned int j = 0; j < neighbours.getNofNeighbours() && !covered; ++j) {
            const SurfelInterface& s = *surfels[neighbours.getNeighbourPositionIndex(j)];
            const Vector3D d = q - s.getPosition();
            // Dividing by the squared length measures the offset in axis lengths: 1 along an axis
            // of length 2 gives 2 / 4 = 0.5. This takes the two axes to be perpendicular, and
            // ignores the height of q above the splat's plane.
            const float u = Vector3D::dotProduct(d, s.getTangentAxisOne()) / s.getTangentAxisOne().getSquaredLength();
            const float v = Vector3D::dotProduct(d, s.getTangentAxisTwo()) / s.getTangentAxisTwo().getSquaredLength();
            covered = u * u + v * v <= 1.0f;
        }
        uncovered += covered ? 0 : 1;
    }
    EXPECT_EQ(uncovered, 0);
}

} // namespace

namespace {

// The splat axis length that a tree search of the spacing gives each point: the sixth neighbour's
// distance among the distinct positions, as the estimation sizes splats.
std::vector<float> axisLengthsFromTheTree(const std::vector<Vector3D>& positions)
{
    // Keys are the exact bit patterns, so 0.0 and -0.0 count as different places. The copy starts
    // at x and takes 12 bytes, which needs y and z to follow x directly.
    const auto bits = [](const Vector3D& p) {
        std::array<std::uint32_t, 3> b;
        std::memcpy(b.data(), &p.x, sizeof b);
        return b;
    };
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> placeOf;
    std::vector<Vector3D> places;
    // The index is taken before the push, so it is the slot the new place gets. Positions A, A, B
    // give places A, B with indices 0 and 1. Without this, copies of a point would fill its
    // neighbour list at distance zero.
    for (const Vector3D& p : positions)
        if (placeOf.emplace(bits(p), std::uint32_t(places.size())).second)
            places.push_back(p);
    const std::vector<float> spacing = NeighbourRows::find(places, NeighbourRows::spacingNeighbour + 1).spacing;
    PointSet set;
    set.positions = positions;
    const float longest = SplatAxes::longestAxis(set);
    std::vector<float> lengths;
    // Every position was entered in the map above, so the lookup finds its place and inserts
    // nothing. Copies of a point get the same length.
    for (const Vector3D& p : positions)
        lengths.push_back(std::clamp(SplatAxes::axisFactor * spacing[placeOf[bits(p)]], SplatAxes::shortestAxis, longest));
    return lengths;
}

} // namespace

// Files with normals have their splats sized in the grid's cells, the others by the tree search
// that finds the normals' neighbours: either way a splat's axes are the tree's spacing's, up to
// the rounding of spanning them (a few float steps). A scan of varying density (b9_training, a
// city block from the air) and models with outlying points (building) among them.
TEST_F(RealFiles, SplatSizesAreThoseOfTheTreeSearch)
{
    for (const char* member : {"points_3/kitten.off", "points_3/oni.ply", "points_3/spheres.ply", "points_3/hippo1.ply",
                               "points_3/b9_training.ply", "points_3/building.ply"}) {
        SCOPED_TRACE(member);
        const SurfelFileReadResult result = SurfelFileReader::read(path(member));
        ASSERT_TRUE(result.object) << result.error.toStdString();
        // The expected lengths are computed from the positions as loaded, so expected[i] belongs
        // to the i-th surfel of the loop below.
        const std::vector<float> expected = axisLengthsFromTheTree(positionsOf(*result.object));
        std::vector<double> differences;
        std::size_t i = 0;
        for (const SurfelInterface& s : *result.object->getSurfelCollection()) {
            const float lengths[2] = {s.getTangentAxisOne().getLength(), s.getTangentAxisTwo().getLength()};
            // Both axes are held against the same length, so a splat stretched in one direction
            // fails too. The difference is relative, which lets one limit serve models of any
            // scale.
            for (float length : lengths)
                differences.push_back(std::fabs(double(length) - expected[i]) / expected[i]);
            ++i;
        }
        // Sorting puts the largest difference last and lets the others be picked by position: of
        // 200 values, the median is at index 100 and the 95th percentile at 190.
        std::sort(differences.begin(), differences.end());
        const double median = differences[differences.size() / 2];
        const double p95 = differences[differences.size() * 95 / 100];
        RecordProperty(std::string(member) + " median", std::to_string(median));
        RecordProperty(std::string(member) + " p95", std::to_string(p95));
        // The limit applies to the worst axis, not to the median. 1e-6 is about eight times the
        // float epsilon of 1.19e-7.
        EXPECT_LE(differences.back(), 1e-6) << "median " << median << ", 95th percentile " << p95;
    }
}
