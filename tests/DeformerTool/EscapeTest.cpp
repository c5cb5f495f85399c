// Esc while the deformer works on a large model stops the set-up, fairing, the colour
// interpolation or a large resampling pass, and leaves the model as it was before.
#include "MaintenanceFixture.h"

#include "HeadlessRenderer.h"
#include "RendererManager.h"
#include "StatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace {

using Access = DeformerToolTestAccess;

// A 520 x 250 sheet (130,000 surfels), the left column fixed and the right one the handle: large
// enough that stretching it makes a resampling pass that shows its progress.
class EscapeTest : public MaintenanceFixture
{
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        RendererManager::getInstance()->setMainRenderer(&renderer);
        std::vector<SurfelInterface> surfels;
        for (int x = 0; x < columns; ++x)
            for (int y = 0; y < 250; ++y)
                surfels.push_back(surfelAt(Vector3D(float(x), float(y), 0), Vector3D(0.6f, 0, 0), Vector3D(0, 0.6f, 0),
                                           qRgb(x % 256, y, 0), x == 0 ? 1u : x == columns - 1 ? 2u : 0u));
        collection = addObject(surfels);
        form->dynamicResamplingCheckBox->setChecked(true);
        tool->selectTool();
        // Stretched along x without resampling, so that fairing, interpolation and splits all
        // have work to do.
        HandleTransformation step{};
        step.translationEnabled = true;
        step.translation = Vector3D(3.0f * columns, 0, 0);
        Access::maintenanceApply(*tool, step);
    }

    void TearDown() override
    {
        tool->deselectTool();
        MaintenanceFixture::TearDown();
        RendererManager::getInstance()->setMainRenderer(nullptr);
    }

    // Every surfel, attribute by attribute, in collection order.
    std::vector<std::tuple<Vector3D, Vector3D, Vector3D, Vector3D, QRgb>> model() const
    {
        std::vector<std::tuple<Vector3D, Vector3D, Vector3D, Vector3D, QRgb>> all;
        for (const SurfelInterface& s : *collection)
            all.emplace_back(s.getPosition(), s.getNormal(), s.getTangentAxisOne(), s.getTangentAxisTwo(),
                             s.getDiffuseColor());
        return all;
    }

    static void pressEscape()
    {
        QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }

    static constexpr int columns = 520;
    HeadlessRenderer renderer;
    SurfelCollection* collection = nullptr;
};

TEST_F(EscapeTest, EscLeavesTheModelAsItWasWithAMessage)
{
    struct Case
    {
        const char* what;
        std::function<void(DeformerTool&)> run;
        const char* message;
    };
    const Case cases[] = {
        {"fairing", [](DeformerTool& t) { t.handleFairing(); }, "Fairing stopped"},
        {"interpolation", [](DeformerTool& t) { Access::maintenanceInterpolate(t); }, "Colour interpolation stopped"},
        {"resampling", [](DeformerTool& t) { Access::maintenanceResample(t, 2.0f); }, "Resampling stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = model();
        const unsigned int records = members().nOfDeformableSurfels;
        pressEscape();
        c.run(*tool);
        EXPECT_TRUE(model() == before) << "the model changed";
        EXPECT_EQ(members().nOfDeformableSurfels, records);
        const QString message = StatusBar::getInstance()->getMessage();
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    }

    // Without Esc the same pass splits, and its progress's text goes.
    Access::maintenanceResample(*tool, 2.0f);
    EXPECT_GT(collection->getNofSurfels(), 230000u);
    EXPECT_EQ(members().nOfDeformableSurfels, collection->getNofSurfels() - 250u);
    EXPECT_EQ(StatusBar::getInstance()->getMessage().toStdString(), "");
}

TEST_F(EscapeTest, EscDuringTheSetUpLeavesTheToolWithoutRecords)
{
    const auto before = model();
    tool->deselectTool();
    pressEscape();
    EXPECT_FALSE(Access::maintenanceSetUp(*tool));
    EXPECT_EQ(members().deformableSurfels, nullptr);
    EXPECT_TRUE(StatusBar::getInstance()->getMessage().startsWith("Set-up stopped"));
    EXPECT_TRUE(model() == before);
    // The next set-up goes through.
    EXPECT_TRUE(Access::maintenanceSetUp(*tool));
    EXPECT_NE(members().deformableSurfels, nullptr);
}

} // namespace
