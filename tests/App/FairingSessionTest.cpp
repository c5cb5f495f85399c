// Fairing on a real model, through the editor: any number of iterations keeps the surfels on the
// surface and spreads them no less evenly than they were.
#include "EditorRun.h"
#include "KittenSession.h"
#include "ModelArchive.h"
#include "NeighbourHood.h"
#include "SurfelCollection.h"
#include "SurfelFileReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Measures what fairing does to a kitten whose head was pulled out, for eight pairs of neighbour
// count and iteration count. Saved files are read into parallel arrays, where one index means one
// surfel, and reduced to two kinds of figures: how unevenly the surfels are spaced, and how far
// they left the earlier surface. Both are relative to the mean spacing, so the limits don't depend
// on the model's size. Every case replays the whole set-up, so its fairing starts from the dragged
// model and not from the previous case's result.
struct Sampling
{
    std::vector<Vector3D> positions;
    std::vector<Vector3D> normals;
    std::vector<bool> fixed;
};

// A file that can't be read gives an empty sampling. The test catches that by its check for
// emptiness before fairing and by the comparison of sizes after it.
Sampling read(const QString& path)
{
    Sampling sampling;
    const SurfelFileReadResult result = SurfelFileReader::read(path);
    if (!result.object)
        return sampling;
    for (const SurfelInterface& s : *result.object->getSurfelCollection()) {
        sampling.positions.push_back(s.getPosition());
        sampling.normals.push_back(s.getNormal());
        sampling.fixed.push_back(s.isFlagOn(SurfelInterface::SELECTED1));
    }
    return sampling;
}

// Spread of the spacing of the surfels that fairing moves: the coefficient of variation of their
// nearest-neighbour distances.
double spacingSpread(const Sampling& s)
{
    // Two neighbours are needed because each query point is itself in the set: entry 0 is the
    // surfel at distance zero, entry 1 the nearest other one. Fixed surfels are skipped as query
    // points but still count as neighbours of the moving ones.
    NeighbourHood neighbours(s.positions.data(), unsigned(s.positions.size()));
    neighbours.setNofNeighbours(2);
    double sum = 0, squares = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.positions.size(); ++i) {
        if (s.fixed[i])
            continue;
        neighbours.setSourcePoint(s.positions[i]);
        const double d = std::sqrt(double(neighbours.getSquaredDistance(1)));
        sum += d;
        squares += d * d;
        ++n;
    }
    const double mean = sum / double(n);
    // Distances 1 and 3 give a sum of 4 and squares of 10, so the mean is 2, the variance 5 - 4 =
    // 1 and the spread 0.5. Rounding can push a variance near zero below it, and the clamp keeps
    // the root from becoming NaN.
    return std::sqrt(std::max(0.0, squares / double(n) - mean * mean)) / mean;
}

// Fixed surfels count here too, unlike in the spread, since this is only the unit of length for
// the departures.
double meanSpacing(const Sampling& s)
{
    NeighbourHood neighbours(s.positions.data(), unsigned(s.positions.size()));
    neighbours.setNofNeighbours(2);
    double sum = 0;
    for (const Vector3D& p : s.positions) {
        neighbours.setSourcePoint(p);
        sum += std::sqrt(double(neighbours.getSquaredDistance(1)));
    }
    return sum / double(s.positions.size());
}

// The largest distance of a faired surfel from the surface before, in mean spacings: from the
// tangent plane of the nearest surfel before, and from that surfel itself.
struct Departure
{
    double offSurface = 0;
    double away = 0;
};

Departure departure(const Sampling& before, const Sampling& after)
{
    NeighbourHood neighbours(before.positions.data(), unsigned(before.positions.size()));
    neighbours.setNofNeighbours(1);
    const double spacing = meanSpacing(before);
    Departure worst;
    for (const Vector3D& p : after.positions) {
        // std::max would keep the old value when compared with NaN and so hide a broken position.
        // Infinity fails both limits instead.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return {INFINITY, INFINITY};
        neighbours.setSourcePoint(p);
        const std::size_t j = neighbours.getNeighbourPositionIndex(0);
        const Vector3D d = p - before.positions[j];
        // With a spacing of 0.1, a unit normal along z and d = (0.03, 0, 0.04), the surfel is 0.4
        // spacings off the plane and 0.5 away. The second figure is needed because a tangent plane
        // has no edge: a surfel sliding far along it would still seem to be on the surface.
        worst.offSurface = std::max(worst.offSurface, std::fabs(double(Vector3D::dotProduct(d, before.normals[j]))) / spacing);
        worst.away = std::max(worst.away, double(d.getLength()) / spacing);
    }
    return worst;
}

TEST(FairingSessionTest, AnyNumberOfIterationsKeepsTheSurfelsOnTheSurfaceAndEvenlySpread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(extractModel("data/points_3/kitten.off", folder.path()).isEmpty());
    const QStringList start = kittenDeformerSession() + QStringList{
        QString("drag-from %1 left 0 -150 30").arg(kittenHead),
        "save before.ply",
    };
    const EditorRun setUp = runEditorScript(folder.path(), "before.script", start);
    ASSERT_EQ(setUp.exitCode, 0) << setUp.err.toStdString();
    const Sampling before = read(QDir(folder.path()).filePath("before.ply"));
    ASSERT_FALSE(before.positions.empty());
    const double spreadBefore = spacingSpread(before);

    struct Case
    {
        int neighbours;
        int iterations;
    };
    for (const Case c : {Case{8, 1}, Case{8, 4}, Case{8, 20}, Case{8, 99}, Case{20, 1}, Case{20, 4}, Case{20, 20},
                         Case{20, 99}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.neighbours << ", iterations " << c.iterations);
        QStringList script = start;
        script << QString("set fairingneighborsSpinBox %1").arg(c.neighbours)
               << QString("set fairingIterationsSpinBox %1").arg(c.iterations) << "click fairingPushButton"
               << "save faired.ply";
        const EditorRun run = runEditorScript(folder.path(), "fair.script", script);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Sampling after = read(QDir(folder.path()).filePath("faired.ply"));
        // Fairing moves surfels without adding or removing them.
        ASSERT_EQ(after.positions.size(), before.positions.size());
        const Departure worst = departure(before, after);
        const double spread = spacingSpread(after);
        std::printf("k %d iterations %d: spread %.3f (before %.3f), off the surface %.2f, away %.2f spacings\n",
                    c.neighbours, c.iterations, spread, spreadBefore, worst.offSurface, worst.away);
        EXPECT_LE(spread, spreadBefore);
        EXPECT_LT(worst.offSurface, 1.0);
        EXPECT_LT(worst.away, 3.0);
    }
}

} // namespace
