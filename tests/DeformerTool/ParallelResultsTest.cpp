// The deformer's passes on all cores give, bit for bit, what they give on one: every edit runs once
// in an arena of a single thread and once on all threads, from the same model.
#include <tbb/task_arena.h>

#include "MaintenanceFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Access = DeformerToolTestAccess;

// Everything an edit may change, as bit patterns: the surfels in collection order, the records
// (their surfels by collection index), the originals and the field's samples.
struct Snapshot
{
    std::vector<std::uint32_t> bits;

    void add(float value) { bits.push_back(std::bit_cast<std::uint32_t>(value)); }
    void add(const Vector3D& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
};

// A wavy sheet of 120 x 100 surfels with varied colours: the first tenth along x fixed, the last
// the handle, a stripe in the third selection; one surfel with parallel axes (no normal) and one
// with a NaN coordinate. Large enough that every pass splits into many tasks.
std::vector<SurfelInterface> sheet()
{
    std::vector<SurfelInterface> surfels;
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 100; ++j) {
            const float x = float(i) * 0.1f + 0.013f * float(j % 7), y = float(j) * 0.1f;
            const std::uint32_t flags = i < 12 ? 1u : i >= 108 ? 2u : (i > 50 && i < 55 ? 4u : 0u);
            surfels.emplace_back(Vector3D(x, y, 0.3f * std::sin(x) * std::cos(1.7f * y)), Vector3D(0, 0, 1),
                                 Vector3D(0.06f, 0.001f * float(i % 5), 0), Vector3D(0.002f * float(j % 3), 0.06f, 0),
                                 qRgb(2 * i, 2 * j, (i * j) % 256), flags);
        }
    surfels[6000].setTangentAxes(Vector3D(0.05f, 0, 0), Vector3D(0.1f, 0, 0));
    surfels[7000].setPosition(Vector3D(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    return surfels;
}

HandleTransformation stepOf(bool rotate, float size)
{
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0.2f * size, -0.1f * size, 0.7f * size);
    step.rotationEnabled = rotate;
    step.rotationCentre = Vector3D(6, 5, 0);
    step.rotationAxis = Vector3D(0, 1, 0);
    step.rotationPlaneU = Vector3D(0, 0, 1);
    step.rotationPlaneV = Vector3D(1, 0, 0);
    step.angle = 0.3f * size;
    return step;
}

class ParallelResultsTest : public MaintenanceFixture
{
protected:
    // The sheet, set up with resampling on (so that the originals are saved) and the smooth
    // blending function, then edit; what it left.
    Snapshot run(const std::function<void()>& edit)
    {
        Scene::getInstance()->removeAllObjects();
        SurfelCollection* collection = addObject(sheet());
        form->numScaleNeighborsSpinBox->setValue(12);
        form->functionSmoothRadioButton->setChecked(true);
        form->dynamicResamplingCheckBox->setChecked(true);
        form->deformationContinuousRadioButton->setChecked(true);
        EXPECT_TRUE(Access::maintenanceSetUp(*tool));
        // The set-up keeps the tool's own switch, which the check box reaches only through the UI.
        Access::maintenanceToggleResampling(*tool, true);
        edit();
        return snapshotOf(collection);
    }

    Snapshot snapshotOf(SurfelCollection* collection)
    {
        Snapshot snapshot;
        std::map<const SurfelInterface*, float> indexOf;
        for (const SurfelInterface& s : *collection) {
            indexOf[&s] = float(indexOf.size());
            for (const Vector3D& v : {s.getPosition(), s.getNormal(), s.getTangentAxisOne(), s.getTangentAxisTwo()})
                snapshot.add(v);
            snapshot.bits.push_back(s.getDiffuseColor());
        }
        const MaintenanceMembers m = members();
        for (unsigned int i = 0; i < m.nOfDeformableSurfels; ++i) {
            const DeformableSurfel& r = (*m.deformableSurfels)[i];
            snapshot.add(indexOf.at(r.surfel));
            for (const Vector3D& v : {r.position, r.axisOne, r.axisTwo})
                snapshot.add(v);
            for (int j = 0; j < 3; ++j) {
                snapshot.add(r.fieldValues[j]);
                snapshot.add(r.blendValues[j]);
            }
        }
        for (unsigned int i = 0; i < m.nOfOriginals; ++i) {
            snapshot.add(m.originalPositions[i]);
            snapshot.bits.push_back(m.originalColors[i]);
        }
        const BlendingField& field = *m.blendingField;
        for (float v : {field.getXMin(), field.getYMin(), field.getZMin(), field.getXSpacing(), field.getYSpacing(),
                        field.getZSpacing()})
            snapshot.add(v);
        for (std::uint32_t i = 0; i < field.getNofXSamples(); ++i)
            for (std::uint32_t j = 0; j < field.getNofYSamples(); ++j)
                for (std::uint32_t k = 0; k < field.getNofZSamples(); ++k)
                    snapshot.add(field.getSample(i, j, k));
        return snapshot;
    }

    void step(bool rotate, float size) { Access::maintenanceApply(*tool, stepOf(rotate, size)); }
};

TEST_F(ParallelResultsTest, EveryPassOnAllThreadsGivesTheBitsOfOneThread)
{
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"set-up and its third-selection pass", [] {}},
        {"translation", [this] { step(false, 1.0f); }},
        {"rotation", [this] { step(true, 1.0f); }},
        {"three steps of both, then undo", [this] {
             for (float size : {0.5f, -0.25f, 1.0f})
                 step(true, size);
             Access::engineRestore(*tool);
         }},
        {"resampling after a stretching step", [this] {
             step(false, 8.0f);
             Access::maintenanceResample(*tool, 1.5f);
             Access::maintenanceResample(*tool, 1.5f);
         }},
        {"a step over split surfels", [this] {
             step(false, 8.0f);
             Access::maintenanceResample(*tool, 1.5f);
             step(true, 1.0f);
         }},
        {"fairing", [this] {
             form->fairingneighborsSpinBox->setValue(8);
             form->fairingIterationsSpinBox->setValue(4);
             form->fairingTimestepLineEdit->setText("0.2");
             form->fairingDampingLineEdit->setText("0.9");
             tool->handleFairing();
         }},
        {"colour interpolation after a step", [this] {
             step(true, 1.0f);
             form->interpolationNeighborsSpinBox->setValue(9);
             Access::maintenanceInterpolate(*tool);
         }},
    };
    const Snapshot setUp = run([] {});
    for (const auto& c : cases) {
        Snapshot sequential, parallel;
        tbb::task_arena(1).execute([&] { sequential = run(c.edit); });
        tbb::task_arena(tbb::task_arena::automatic).execute([&] { parallel = run(c.edit); });
        ASSERT_EQ(sequential.bits.size(), parallel.bits.size()) << c.name;
        std::size_t differing = 0;
        while (differing < sequential.bits.size() && sequential.bits[differing] == parallel.bits[differing])
            ++differing;
        EXPECT_EQ(differing, sequential.bits.size()) << c.name << ": the first differing word";
        if (c.name != cases[0].name) {
            EXPECT_NE(parallel.bits, setUp.bits) << c.name << " changed nothing";
        }
    }
}

// The step moves four or eight surfels per instruction; each must get what the plain formula gives
// it alone: both points of an axis moved with their own weights, the normal their cross product;
// the saved originals move as their records' positions.
// Both builds, with records shuffled so that batches mix neighbouring surfels with distant ones,
// and batches whose blend values are all alike (one sine and cosine for all: +0 and -0 are not
// alike), or alike but for one lane's third weight.
TEST_F(ParallelResultsTest, TheBatchedStepGivesEachSurfelThePlainFormulasBits)
{
    const bool eightLaneSteps = Access::eightLaneSteps();
    for (bool eightLanes : {true, false})
        for (bool rotate : {false, true}) {
            SCOPED_TRACE(std::string(rotate ? "rotation" : "translation") + (eightLanes ? ", eight lanes" : ", four lanes"));
            Access::eightLaneSteps() = eightLanes;
            SurfelCollection* collection = nullptr;
            run([&] { collection = Scene::getInstance()->getActiveObject()->getSurfelCollection(); });
            step(false, 0.0f);
            std::vector<DeformableSurfel>& records = *members().deformableSurfels;
            const unsigned int n = members().nOfDeformableSurfels;
            for (unsigned int i = 0; i + 37 < n; i += 3)
                std::swap(records[i], records[i + 37]);
            for (unsigned int i = 0; i < 40; ++i)
                for (float& w : records[i].blendValues)
                    w = i < 16 ? 0.5f : i < 24 ? 0.0f : i < 32 ? -0.0f : float(i % 3) * 0.25f;
            records[20].blendValues[2] = 0.75f;
            records[29].blendValues[1] = 0.0f;
            std::vector<SurfelInterface> before;
            for (const SurfelInterface& s : *collection)
                before.push_back(s);
            const std::vector<Vector3D> originals(members().originalPositions.get(),
                                                  members().originalPositions.get() + members().nOfOriginals);
            ASSERT_FALSE(originals.empty());
            const HandleTransformation moved = stepOf(rotate, 1.0f);
            // The engine's step alone: the tool's would split what it stretched.
            Access::engineOf(*tool).applyStep(moved);
            Snapshot expectedOriginals, actualOriginals;
            for (std::size_t k = 0; k < originals.size(); ++k) {
                expectedOriginals.add(transformPoint(originals[k], records[k].blendValues[0], moved));
                actualOriginals.add(members().originalPositions[k]);
            }
            EXPECT_EQ(actualOriginals.bits, expectedOriginals.bits) << "the originals";

            std::map<const SurfelInterface*, const DeformableSurfel*> recordOf;
            for (unsigned int i = 0; i < n; ++i)
                recordOf[records[i].surfel] = &records[i];
            std::size_t i = 0, checked = 0;
            for (const SurfelInterface& s : *collection) {
                const SurfelInterface& old = before[i++];
                const auto found = recordOf.find(&s);
                if (found == recordOf.end())
                    continue;
                const float* w = found->second->blendValues;
                const Vector3D p = transformPoint(old.getPosition(), w[0], moved);
                const Vector3D a1 = transformPoint(old.getPosition() + old.getTangentAxisOne(), w[1], moved) - p;
                const Vector3D a2 = transformPoint(old.getPosition() + old.getTangentAxisTwo(), w[2], moved) - p;
                Vector3D normal = Vector3D::crossProduct(a1, a2);
                normal.normalize();
                Snapshot expected, actual;
                for (const Vector3D& v : {p, normal, a1, a2})
                    expected.add(v);
                for (const Vector3D& v : {s.getPosition(), s.getNormal(), s.getTangentAxisOne(), s.getTangentAxisTwo()})
                    actual.add(v);
                ASSERT_EQ(actual.bits, expected.bits) << "surfel " << i - 1;
                ++checked;
            }
            EXPECT_EQ(checked, n);
        }
    Access::eightLaneSteps() = eightLaneSteps;
}

} // namespace
