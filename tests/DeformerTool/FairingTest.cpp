#include "MaintenanceFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Surfels on the x axis with normals along z; those at the ends are fixed (flag 1).
class FairingTest : public MaintenanceFixture
{
protected:
    SurfelCollection* line(const std::vector<float>& xs, const Vector3D& normal = Vector3D(0, 0, 1))
    {
        std::vector<SurfelInterface> surfels;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const bool fixed = i == 0 || i + 1 == xs.size();
            surfels.push_back(SurfelInterface(Vector3D(xs[i], 0, 0), normal, Vector3D(0.1f, 0, 0),
                                              Vector3D(0, 0.1f, 0), 0xff808080u, fixed ? 1u : 0u));
        }
        return addObject(surfels);
    }

    void settings(const char* timeStep, int iterations, const char* damping, int k)
    {
        form->fairingTimestepLineEdit->setText(QString::fromLatin1(timeStep));
        form->fairingIterationsSpinBox->setValue(iterations);
        form->fairingDampingLineEdit->setText(QString::fromLatin1(damping));
        form->fairingneighborsSpinBox->setValue(k);
    }

    static std::vector<float> xsOf(SurfelCollection* collection)
    {
        std::vector<float> xs;
        for (const SurfelInterface& s : *collection)
            xs.push_back(s.getPosition().x);
        return xs;
    }
};

// The particle at 0.4 between fixed surfels at 0 and 1: its reference neighbour is the one at 1
// (r0 = 0.6) and the one at 0 pushes it by (0.6 - 0.4) = 0.2 per unit time step. The next
// iteration sees 0.42: force 0.16.
TEST_F(FairingTest, ParticlesMoveByTheTimeStepTimesTheForceWhichTheDampingScales)
{
    const struct
    {
        const char* name;
        const char* timeStep;
        int iterations;
        const char* damping;
        int k;
        float expected;
    } cases[] = {
        {"one iteration", "0.1", 1, "1", 2, 0.42f},
        {"damping 1 keeps the step", "0.1", 2, "1", 2, 0.42f + 0.1f * 0.16f},
        {"damping 0.5 halves it", "0.1", 2, "0.5", 2, 0.42f + 0.05f * 0.16f},
        {"damping that is no number stops after one iteration", "0.1", 3, "fast", 2, 0.42f},
        {"time step that is no number moves nothing", "a lot", 2, "1", 2, 0.4f},
        {"non-finite texts read 0 as well: damping nan", "0.1", 3, "nan", 2, 0.42f},
        {"a time step of inf moves nothing", "inf", 2, "1", 2, 0.4f},
        {"damping 1e30 would make every surfel NaN: beyond a million reads 0", "0.1", 3, "1e30", 2, 0.42f},
        {"k = 1: only the reference neighbour, no force", "0.1", 3, "1", 1, 0.4f},
        {"k beyond the surfels uses those there are", "0.1", 1, "1", 8, 0.42f},
    };
    for (const auto& c : cases) {
        SurfelCollection* collection = line({0.0f, 0.4f, 1.0f});
        settings(c.timeStep, c.iterations, c.damping, c.k);
        SignalCount emitted;
        tool->handleFairing();
        const std::vector<float> xs = xsOf(collection);
        EXPECT_NEAR(xs[1], c.expected, 1e-6f) << c.name;
        EXPECT_EQ(xs[0], 0.0f) << c.name;
        EXPECT_EQ(xs[2], 1.0f) << c.name;
        EXPECT_EQ(emitted.modified.count(), 1) << c.name;
        EXPECT_EQ(emitted.frames.count(), 1) << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
        Scene::getInstance()->removeAllObjects();
    }
}

TEST_F(FairingTest, OnlyTheTangentialPartOfTheForceMoves)
{
    SurfelCollection* collection = line({0.0f, 0.4f, 1.0f}, Vector3D(1, 0, 0));
    settings("0.1", 2, "1", 2);
    tool->handleFairing();
    EXPECT_EQ(xsOf(collection), (std::vector<float>{0.0f, 0.4f, 1.0f}));
}

// Both particles are pushed towards their fixed ends by the same amount: a sequential update
// would move the second by less, seeing the first already moved.
TEST_F(FairingTest, AllForcesOfAnIterationComeFromThePositionsBeforeIt)
{
    SurfelCollection* collection = line({0.0f, 0.4f, 0.6f, 1.0f});
    settings("0.1", 1, "1", 2);
    tool->handleFairing();
    const std::vector<float> xs = xsOf(collection);
    EXPECT_NEAR(xs[1], 0.38f, 1e-6f);
    EXPECT_NEAR(xs[2], 0.62f, 1e-6f);
}

TEST_F(FairingTest, WithoutParticlesOrObjectNothingMovesAndOnlyAnObjectGetsTheSignals)
{
    SurfelCollection* collection = line({0.0f, 1.0f});
    settings("0.1", 1, "1", 8);
    {
        SignalCount emitted;
        tool->handleFairing();
        EXPECT_EQ(xsOf(collection), (std::vector<float>{0.0f, 1.0f}));
        EXPECT_EQ(emitted.modified.count(), 1);
        EXPECT_EQ(emitted.frames.count(), 1);
    }
    Scene::getInstance()->removeAllObjects();
    SignalCount emitted;
    tool->handleFairing();
    EXPECT_EQ(emitted.modified.count(), 0);
    EXPECT_EQ(emitted.frames.count(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Coincident surfels and one at a non-finite position add no force and break nothing.
TEST_F(FairingTest, CoincidentAndNonFiniteSurfelsAddNoForce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SurfelCollection* collection = line({0.0f, 0.4f, 0.4f, nan, 1.0f});
    settings("0.1", 1, "1", 3);
    tool->handleFairing();
    const std::vector<float> xs = xsOf(collection);
    // Each of the pair at 0.4 has the other at distance 0 (no term), the surfel at 0 as the
    // nearer and the one at 1 as the reference neighbour: the same push as alone.
    EXPECT_NEAR(xs[1], 0.42f, 1e-6f);
    EXPECT_NEAR(xs[2], 0.42f, 1e-6f);
    EXPECT_TRUE(std::isnan(xs[3]));
}

// Zombies shown lack the fixed part's flag: they are particles like the others, pushed and pushing.
// The particle at 0.4 has the zombie at 0.7 as its nearer neighbour and the fixed surfel at 0 as
// the reference (r0 = 0.4): pushed back by 0.1 per unit time step, to 0.39. The zombie, between
// it (0.3 away) and the fixed surfel at 1.2 (0.5 away), is pushed on by 0.2, to 0.72.
TEST_F(FairingTest, ZombiesShownArePushedAndPushLikeTheOtherParticles)
{
    SurfelCollection* collection = line({0.0f, 0.4f, 1.2f});
    collection->addSurfel(SurfelInterface(Vector3D(0.7f, 0, 0), Vector3D(0, 0, 1), Vector3D(0.1f, 0, 0),
                                          Vector3D(0, 0.1f, 0), 0xff808080u, SurfelInterface::ZOMBIE),
                          false);
    settings("0.1", 1, "1", 2);
    tool->handleFairing();
    const std::vector<float> xs = xsOf(collection);
    EXPECT_NEAR(xs[1], 0.39f, 1e-6f);
    EXPECT_NEAR(xs[3], 0.72f, 1e-6f);
}

// Esc heard after one or two iterations have moved the particles: every particle is back where it
// started, and the pass says it stopped.
TEST_F(FairingTest, StoppedAfterSomeIterationsEveryParticleIsBackWhereItStarted)
{
    SurfelCollection* collection = line({0.0f, 0.3f, 0.4f, 0.9f, 1.0f});
    const std::vector<float> start = xsOf(collection);
    const DeformerEngine::FairingSettings settings{0.1f, 4, 1.0f, 2};
    for (std::uint64_t stopAt : {2u, 3u}) {
        SCOPED_TRACE(stopAt);
        std::uint64_t reports = 0;
        const bool completed = DeformerEngine::fair(collection, settings, [&](std::uint64_t done, std::uint64_t) {
            ++reports;
            return done < stopAt;
        });
        EXPECT_FALSE(completed);
        EXPECT_EQ(reports, stopAt) << "the iterations before were run";
        EXPECT_EQ(xsOf(collection), start);
    }
    EXPECT_TRUE(DeformerEngine::fair(collection, settings, nullptr));
    EXPECT_NE(xsOf(collection), start) << "not stopped, it moves them";
}

} // namespace
