// A drag step with dynamic resampling tests the stretch inside the step's own pass over the
// records. It must split exactly what the step followed by a separate resampling pass splits: the
// same records, in the same order, the same halves, so the same file once saved.
#include "MaintenanceFixture.h"
#include "ModelArchive.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Access = DeformerToolTestAccess;

HandleTransformation dragStep(int event)
{
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = Vector3D(0.004f * float(event % 3), 0.03f, -0.01f * float(event % 2));
    step.rotationEnabled = event % 4 == 3;
    step.rotationCentre = Vector3D(0, 0.1f, 0);
    step.rotationAxis = Vector3D(0, 0, 1);
    step.rotationPlaneU = Vector3D(1, 0, 0);
    step.rotationPlaneV = Vector3D(0, 1, 0);
    step.angle = 0.2f;
    return step;
}

// A wavy sheet of 500 x 400 surfels, 2 units by 1.6: enough records for a hundred blocks of the
// step on many threads. The bottom tenth is fixed, the top tenth the handle.
std::unique_ptr<Object> wavySheet()
{
    auto object = std::make_unique<Object>("sheet");
    SurfelCollection* surfels = object->getSurfelCollection();
    for (int i = 0; i < 500; ++i)
        for (int j = 0; j < 400; ++j) {
            const float x = float(i) * 0.004f - 1.0f, y = float(j) * 0.004f - 0.4f;
            const std::uint32_t flags = j < 40 ? 1u : j >= 360 ? 2u : 0u;
            surfels->addSurfel(SurfelInterface(Vector3D(x, y, 0.05f * std::sin(9.0f * x) * std::cos(7.0f * y)),
                                               Vector3D(0, 0, 1), Vector3D(0.003f, 0.0002f * float(i % 3), 0),
                                               Vector3D(0, 0.003f, 0.0001f * float(j % 5)), qRgb(i % 256, j % 256, 90),
                                               flags),
                               false);
        }
    return object;
}

class OneDragPassTest : public MaintenanceFixture
{
protected:
    enum class Path { stepThenResample, onePass };

    // A continuous drag of twelve events on object (its selections made), set up with the smooth
    // function and dynamic resampling on (split halves coloured), then the model as saved.
    QByteArray savedAfterDrag(std::unique_ptr<Object> object, Path path)
    {
        Scene::getInstance()->removeAllObjects();
        Scene::getInstance()->addObject(std::move(object));
        form->numScaleNeighborsSpinBox->setValue(12);
        form->functionSmoothRadioButton->setChecked(true);
        form->deformationContinuousRadioButton->setChecked(true);
        form->dynamicResamplingCheckBox->setChecked(true);
        form->ColorSplitSurfelsCheckBox->setChecked(true);
        EXPECT_TRUE(Access::maintenanceSetUp(*tool));
        Access::maintenanceToggleResampling(*tool, true);
        const unsigned int setUp = members().nOfDeformableSurfels;
        for (int event = 0; event < 12; ++event)
            drag(dragStep(event), path);
        EXPECT_GT(members().nOfDeformableSurfels, setUp) << "the drag split nothing: the comparison shows little";
        return saved();
    }

    void drag(const HandleTransformation& step, Path path)
    {
        if (path == Path::onePass)
            return Access::maintenanceApply(*tool, step);
        Access::engineRefresh(*tool);
        Access::engineOf(*tool).applyStep(step);
        Access::maintenanceResample(*tool, 2.0f);
    }

    QByteArray saved()
    {
        const QString path = scratch.filePath("saved.ply");
        QString error;
        EXPECT_TRUE(SurfelFileWriter::write(*Scene::getInstance()->getActiveObject(), path, false, &error))
            << error.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The active object's surfels as bit patterns, for models no file takes (NaN, infinity).
    static std::vector<std::uint32_t> surfelBits()
    {
        std::vector<std::uint32_t> bits;
        for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection()) {
            for (const Vector3D& v : {s.getPosition(), s.getNormal(), s.getTangentAxisOne(), s.getTangentAxisTwo()})
                for (float f : {v.x, v.y, v.z})
                    bits.push_back(std::bit_cast<std::uint32_t>(f));
            bits.push_back(s.getDiffuseColor());
            bits.push_back(s.getFlags());
        }
        return bits;
    }

    QTemporaryDir scratch;
};

TEST_F(OneDragPassTest, TheKittenSavedAfterADragIsTheFileOfAStepThenAResamplingPass)
{
    const QString kitten = extractModel("data/points_3/kitten.off", scratch.path());
    ASSERT_FALSE(kitten.isEmpty()) << "the libcgal-demo data archive is missing";
    const auto load = [&] {
        SurfelFileReadResult read = SurfelFileReader::read(kitten);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        // The feet fixed, the head the handle, as the kitten sessions select them.
        read.object->getSurfelCollection()->forEachSurfel([](SurfelInterface& s) {
            s.setFlagOn(1, s.getPosition().y < -0.25f);
            s.setFlagOn(2, s.getPosition().y > 0.3f);
        });
        return std::move(read.object);
    };
    const QByteArray expected = savedAfterDrag(load(), Path::stepThenResample);
    EXPECT_TRUE(expected == savedAfterDrag(load(), Path::onePass));
}

// With eight lanes where the processor has them, and with four.
TEST_F(OneDragPassTest, ALargeSheetSavedAfterADragIsTheFileOfAStepThenAResamplingPass)
{
    const bool eightLaneSteps = Access::eightLaneSteps();
    for (bool eightLanes : {true, false}) {
        SCOPED_TRACE(eightLanes ? "eight lanes" : "four lanes");
        Access::eightLaneSteps() = eightLanes;
        const QByteArray expected = savedAfterDrag(wavySheet(), Path::stepThenResample);
        EXPECT_TRUE(expected == savedAfterDrag(wavySheet(), Path::onePass));
    }
    Access::eightLaneSteps() = eightLaneSteps;
}

// Records built by hand, every blend value 1, no field: the step moves every surfel by all of
// it, in both paths; the fixtures are the shapes that trouble the stretch test.
TEST_F(OneDragPassTest, DegenerateModelsDragAndSplitAlike)
{
    constexpr float huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3D a(0.5f, 0, 0), b(0, 0.05f, 0), zero;
    const struct
    {
        const char* name;
        std::vector<SurfelInterface> surfels;
    } cases[] = {
        {"one stretched surfel", {surfelAt(Vector3D(0, 0, 0), a, b)}},
        {"coincident surfels, zero and parallel axes among them",
         {surfelAt(Vector3D(1, 1, 1), a, b), surfelAt(Vector3D(1, 1, 1), a, b), surfelAt(Vector3D(1, 1, 1), zero, zero),
          surfelAt(Vector3D(1, 1, 1), a, a * 2.0f), surfelAt(Vector3D(1, 1, 1), a, zero),
          surfelAt(Vector3D(1, 1, 1), b, a), surfelAt(Vector3D(1, 1, 1), a, b), surfelAt(Vector3D(1, 1, 1), a, b),
          surfelAt(Vector3D(1, 1, 1), b, a)}},
        {"surfels far apart, one not a number",
         {surfelAt(Vector3D(-huge, 0, 0), a, b), surfelAt(Vector3D(huge, huge, 0), a * huge, b),
          surfelAt(Vector3D(0, 0, huge), b * huge, b), surfelAt(Vector3D(nan, 0, 0), a, b),
          surfelAt(Vector3D(3, 0, 0), a, b)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dragged = [&](Path path) {
            Scene::getInstance()->removeAllObjects();
            addObject(c.surfels);
            buildRecords();
            for (DeformableSurfel& r : *members().deformableSurfels)
                r.blendValues[0] = r.blendValues[1] = r.blendValues[2] = 1.0f;
            DeformerEngine& engine = Access::engineOf(*tool);
            for (int event = 0; event < 4; ++event) {
                if (path == Path::onePass) {
                    engine.applyStepAndResample(dragStep(event), 2.0f, nullptr, {});
                } else {
                    engine.applyStep(dragStep(event));
                    engine.resample(2.0f, nullptr, {});
                }
            }
            return surfelBits();
        };
        const std::vector<std::uint32_t> expected = dragged(Path::stepThenResample);
        EXPECT_TRUE(expected == dragged(Path::onePass));
        EXPECT_GT(members().nOfDeformableSurfels, c.surfels.size());
        EXPECT_NE(members().deformableSurfels->front().surfel->getPosition().y, c.surfels.front().getPosition().y)
            << "the drag moved the surfels";
    }
}

} // namespace
