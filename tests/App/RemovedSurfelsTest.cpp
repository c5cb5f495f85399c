// Every reader of a collection skips the slots of removed surfels: under AddressSanitizer a removed
// slot is poisoned, so a reader that touches one ends the test with use-after-poison.
#include "CoreTools.h"
#include "PointRenderer.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SceneFixture.h"
#include "SceneNavigator.h"
#include "SelectionBrushTool.h"
#include "SelectionTool.h"
#include "SplatRenderer.h"
#include "SurfelFileReader.h"
#include "SurfelFileWriter.h"
#include "TestApplication.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// Gives each test a flat plane of 100 x 100 = 10000 surfels in the scene, and a view with a splat
// and a point renderer registered as main and preview renderer.
class RemovedSurfelsTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        testApplication();
        SceneFixture::SetUp();
        auto plane = std::make_unique<Object>("plane");
        // Positions run from -50 to 49 in steps of 1. The tangent axes are 0.9 long, more than
        // half a step, so neighbouring splats overlap.
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j)
                plane->getSurfelCollection()->addSurfel(
                    SurfelInterface(Vector3D(float(i) - 50.0f, float(j) - 50.0f, 0), Vector3D(0, 0, 1),
                                    Vector3D(0.9f, 0, 0), Vector3D(0, 0.9f, 0), 0xff808080u),
                    false);
        object = Scene::getInstance()->addObject(std::move(plane));
        view = std::make_unique<RenderView>();
        view->resize(300, 200);
        splats = std::make_unique<SplatRenderer>(view.get());
        points = std::make_unique<PointRenderer>(view.get());
        // The manager is handed raw pointers while the fixture keeps ownership, so TearDown must
        // clear both before the renderers are destroyed.
        RendererManager::getInstance()->setMainRenderer(splats.get());
        RendererManager::getInstance()->setPreviewRenderer(points.get());
        SceneNavigator::resetView();
    }

    // The order matters: the manager lets go of the renderers first, then the scene is torn down,
    // then the renderers go, and last the view they were built on.
    void TearDown() override
    {
        RendererManager::getInstance()->setMainRenderer(nullptr);
        RendererManager::getInstance()->setPreviewRenderer(nullptr);
        SceneFixture::TearDown();
        points.reset();
        splats.reset();
        view.reset();
    }

    // Removes every third surfel, and a run across the first chunk's end, so that removed slots
    // lie inside batches, at their ends and at a chunk's start.
    std::size_t removeSome()
    {
        SurfelCollection* surfels = object->getSurfelCollection();
        // Counts original positions, removed ones included, so the pattern does not shift as
        // surfels go. The thirds are positions 2, 5, 8 and so on: 3333 of 10000, which leaves at
        // most 6667.
        std::size_t index = 0;
        SurfelInterface* s = surfels->getFirstSurfel();
        while (s) {
            // Twenty positions in a row, from ten before the chunk's end to nine past it.
            const bool inRun = index >= SurfelCollection::chunkCapacity - 10 && index < SurfelCollection::chunkCapacity + 10;
            ++index;
            if (index % 3 == 0 || inRun) {
                surfels->removeCurrentSurfel();
                // Removal already moves the cursor on to the following surfel. Calling
                // getNextSurfel here would step over one unexamined; null ends the loop.
                s = surfels->getCurrentSurfel();
            } else {
                s = surfels->getNextSurfel();
            }
        }
        return surfels->getNofSurfels();
    }

    // Owned by the scene, not by the fixture.
    Object* object = nullptr;
    std::unique_ptr<RenderView> view;
    std::unique_ptr<SplatRenderer> splats;
    std::unique_ptr<PointRenderer> points;
};

TEST_F(RemovedSurfelsTest, RenderingPaintingAndSavingSkipRemovedSurfels)
{
    const std::size_t left = removeSome();
    ASSERT_LT(left, 10000u);

    // Preview goes first, so the loop ends with it switched off and the strokes below follow a
    // frame of the splat renderer.
    for (bool preview : {true, false}) {
        RendererManager::getInstance()->setPreviewRendererEnabled(preview, false);
        view->renderNow();
        const RendererInterface* shown = preview ? static_cast<RendererInterface*>(points.get()) : splats.get();
        // The pixel is the middle of the 300 x 200 view; a depth of 1 would mean nothing was drawn
        // there.
        EXPECT_LT(shown->getDepth(150, 100), 1.0f) << preview;
    }

    SelectionTool* selection = CoreTools::getInstance()->getSelectionTool();
    const std::size_t painted = SelectionBrushTool::paint(Vector2D(150, 100), 40, 1, true);
    const std::size_t paintedThrough = SelectionBrushTool::paint(Vector2D(100, 100), 40, 2, true, true);
    EXPECT_GT(painted, 0u);
    EXPECT_GT(paintedThrough, 0u);
    // The second stroke went to selection 2, so selection 1 must hold exactly the number the first
    // stroke reported.
    EXPECT_EQ(selection->getSelectionSize(1), painted);

    QTemporaryDir folder;
    const QString path = folder.filePath("left.ply");
    QString error;
    ASSERT_TRUE(SurfelFileWriter::write(*object, path, false, &error)) << error.toStdString();
    const SurfelFileReadResult read = SurfelFileReader::read(path);
    ASSERT_TRUE(read.object);
    // A removed slot written to the file would come back as a surfel and push the count above what
    // was left.
    EXPECT_EQ(read.object->getSurfelCollection()->getNofSurfels(), left);
}

} // namespace
