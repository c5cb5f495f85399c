/*
 * Paints with the selection brush on a rendered plane and compares the flags of the surfels with
 * their projected distance from the brush centre. The fixture builds the plane, registers a splat
 * renderer as the main one, resets the view and renders a frame before a test paints. Flag numbers
 * 2 and 4 serve as separate selections.
 */
#include "CoreTools.h"
#include "RenderView.h"
#include "RendererManager.h"
#include "SceneFixture.h"
#include "SceneNavigator.h"
#include "SelectionBrushTool.h"
#include "SelectionTool.h"
#include "SplatRenderer.h"
#include "TestApplication.h"
#include "Transformer.h"

#include <cmath>
#include <memory>

// A dense plane facing the viewer, filling the view.
class SelectionBrushToolTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        testApplication();
        SceneFixture::SetUp();
        auto plane = std::make_unique<Object>("plane");
        // Gives 14,400 surfels one unit apart, from -60 to 59 on both axes.
        for (int i = 0; i < 120; ++i)
            for (int j = 0; j < 120; ++j)
                plane->getSurfelCollection()->addSurfel(
                    SurfelInterface(Vector3D(i - 60.0f, j - 60.0f, 0), Vector3D(0, 0, 1), Vector3D(0.8f, 0, 0),
                                    Vector3D(0, 0.8f, 0), 0xff808080u),
                    false);
        Scene::getInstance()->addObject(std::move(plane));
        view = std::make_unique<RenderView>();
        view->resize(300, 200);
        splats = std::make_unique<SplatRenderer>(view.get());
        RendererManager::getInstance()->setMainRenderer(splats.get());
        SceneNavigator::resetView();
        view->renderNow();
    }

    // The renderer manager outlives the test, so it lets go of the renderer before that is
    // destroyed. The renderer holds a plain pointer to the view and therefore goes first.
    void TearDown() override
    {
        RendererManager::getInstance()->setMainRenderer(nullptr);
        SceneFixture::TearDown();
        splats.reset();
        view.reset();
    }

    std::unique_ptr<RenderView> view;
    std::unique_ptr<SplatRenderer> splats;
};

TEST_F(SelectionBrushToolTest, SelectsTheSurfelsUnderTheBrushAndOnlyThose)
{
    const Vector2D centre(150, 100);
    const float radius = 20;
    const std::size_t changed = SelectionBrushTool::paint(centre, radius, 2, true);
    EXPECT_GT(changed, 10u);
    // Nothing was selected before, so the number of changed surfels is also the size of the
    // selection.
    EXPECT_EQ(CoreTools::getInstance()->getSelectionTool()->getSelectionSize(2), changed);

    const Transformer* transformer = Transformer::getSceneTransformer();
    std::size_t checked = 0;
    for (const SurfelInterface& s : *Scene::getInstance()->getActiveObject()->getSurfelCollection()) {
        const Vector2D pixel = transformer->sceneToViewPort(s.getPosition());
        const float distance = std::hypot(pixel.x - centre.x, pixel.y - centre.y);
        // Skips distances between 19 and 21 pixels, where rounding to pixels may decide either
        // way.
        if (std::fabs(distance - radius) < 1.0f)
            continue; // on the rim either answer is fine
        EXPECT_EQ(s.isFlagOn(2), distance < radius) << "surfel at " << s.getPosition().x << ", " << s.getPosition().y;
        ++checked;
    }
    // Guards against a loop that compared almost nothing, for instance because most surfels fell
    // on the rim.
    EXPECT_GT(checked, 1000u);

    // Shift-painting the same spot removes them again; painting off the surface changes nothing.
    EXPECT_EQ(SelectionBrushTool::paint(centre, radius, 2, false), changed);
    EXPECT_EQ(CoreTools::getInstance()->getSelectionTool()->getSelectionSize(2), 0u);
    // The brush reaches only to -30 on both axes, so it does not touch the view.
    EXPECT_EQ(SelectionBrushTool::paint(Vector2D(-50, -50), radius, 2, true), 0u);
}

TEST_F(SelectionBrushToolTest, OnlyThroughTheModelReachesHiddenSurfels)
{
    // A second plane right behind the first: hidden from the viewer.
    SurfelCollection* surfels = Scene::getInstance()->getActiveObject()->getSurfelCollection();
    for (int i = -10; i < 10; ++i)
        for (int j = -10; j < 10; ++j)
            surfels->addSurfel(SurfelInterface(Vector3D(float(i), float(j), -5.0f), Vector3D(0, 0, 1),
                                               Vector3D(0.8f, 0, 0), Vector3D(0, 0.8f, 0), 0xff808080u),
                               false);
    // The new surfels were added behind the last frame's back; rendering again brings the frame up
    // to date before painting.
    view->renderNow();
    // The first plane lies at z = 0 and the second at z = -5, so z < -1 counts only the second.
    const auto hiddenSelected = [surfels] {
        std::size_t n = 0;
        for (const SurfelInterface& s : *surfels)
            n += (s.getPosition().z < -1.0f && s.isFlagOn(4)) ? 1 : 0;
        return n;
    };
    SelectionBrushTool::paint(Vector2D(150, 100), 15, 4, true);
    EXPECT_EQ(hiddenSelected(), 0u) << "the visible surface only";
    // The last argument lets the brush go through the model. The front surfels already carry flag
    // 4 from the stroke before, but the count ignores them.
    SelectionBrushTool::paint(Vector2D(150, 100), 15, 4, true, true);
    EXPECT_GT(hiddenSelected(), 0u);
}
