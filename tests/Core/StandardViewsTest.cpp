#include "Configuration.h"
#include "MatrixUtility.h"
#include "SceneFixture.h"
#include "SceneNavigator.h"
#include "Transformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using View = SceneNavigator::StandardView;

Transformer* transformer()
{
    return Transformer::getSceneTransformer();
}

// Where a scene point shows: right and up in pixels from the view's middle, and its depth.
struct OnScreen
{
    float right, up, depth;
};

OnScreen onScreen(const Vector3D& p)
{
    const Vector3D v = transformer()->sceneToViewPortWithDepth(p);
    return {v.x - 399.5f, 299.5f - v.y, v.z};
}

// A box of surfels 4 units on each side around (10, 20, 30), 800 x 600 pixels, in perspective.
class StandardViewsTest : public SceneFixture
{
protected:
    static constexpr float half = 2.0f;
    const Vector3D centre{10.0f, 20.0f, 30.0f};

    void SetUp() override
    {
        SceneFixture::SetUp();
        Configuration::getInstance()->setViewPortSize(QSize(800, 600));
        auto box = std::make_unique<Object>("box");
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                for (int k = -2; k <= 2; ++k)
                    box->getSurfelCollection()->addSurfel(
                        SurfelInterface(centre + Vector3D(float(i), float(j), float(k)), Vector3D(0, 0, 1),
                                        Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0xff808080u),
                        false);
        Scene::getInstance()->addObject(std::move(box));
        SceneNavigator::setOrthographic(false);
        SceneNavigator::resetView();
    }
    void TearDown() override
    {
        SceneNavigator::setOrthographic(false);
        SceneFixture::TearDown();
    }

    // The pixel length of one scene unit at the box's centre, across the screen.
    float unitInPixels() const
    {
        return onScreen(centre + Vector3D(0.5f, 0, 0)).right - onScreen(centre - Vector3D(0.5f, 0, 0)).right;
    }
};

// Each view shows the box's centre in the middle and turns the scene's axes to where a user of a
// 3D editor expects them: the columns say how the +x, +y and +z sides show, as (right, up,
// towards the viewer).
TEST_F(StandardViewsTest, EachViewTurnsTheAxesAsNamedAndFramesTheObject)
{
    struct Case
    {
        View view;
        Vector3D x, y, z;
    };
    const Case cases[] = {
        {View::front, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {View::back, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {View::right, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {View::left, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {View::top, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {View::bottom, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const bool orthographic : {false, true}) {
        SceneNavigator::setOrthographic(orthographic);
        SceneNavigator::rotateAboutAxis(Vector3D(1, 2, 3), 40.0f);
        SceneNavigator::pan(30, -20);
        float framedWidth = 0.0f;
        for (const Case& c : cases) {
            SceneNavigator::showStandardView(c.view);
            SCOPED_TRACE(testing::Message() << "view " << int(c.view) << (orthographic ? " orthographic" : ""));
            const OnScreen middle = onScreen(centre);
            EXPECT_NEAR(middle.right, 0.0f, 1e-3f);
            EXPECT_NEAR(middle.up, 0.0f, 1e-3f);
            const Vector3D expected[3] = {c.x, c.y, c.z};
            OnScreen sides[3];
            float scale = 0.0f;
            for (int axis = 0; axis < 3; ++axis) {
                Vector3D side = centre;
                side[axis] += half;
                sides[axis] = onScreen(side);
                scale = std::max(scale, std::hypot(sides[axis].right, sides[axis].up));
            }
            for (int axis = 0; axis < 3; ++axis) {
                const OnScreen& s = sides[axis];
                EXPECT_NEAR(s.right / scale, expected[axis].x, 1e-4f) << "axis " << axis;
                EXPECT_NEAR(s.up / scale, expected[axis].y, 1e-4f) << "axis " << axis;
                const float towardsViewer = middle.depth - s.depth;
                if (expected[axis].z != 0.0f)
                    EXPECT_GT(towardsViewer * expected[axis].z, 0.0f) << "axis " << axis << ": nearer has less depth";
                else
                    EXPECT_NEAR(towardsViewer, 0.0f, 1e-6f) << "axis " << axis;
            }
            // Every view fits the box as Fit to Object does: at one distance, so at one size.
            if (framedWidth == 0.0f)
                framedWidth = scale;
            EXPECT_NEAR(scale, framedWidth, 1e-3f * framedWidth);
        }
    }
}

// Switching keeps the size of what lies at the pivot's distance, zooming works in both projections,
// and depth stays in [0, 1] in front of the far plane with the pivot between.
TEST_F(StandardViewsTest, SwitchingKeepsTheSizeAtThePivotAndZoomZoomsInBoth)
{
    // Turned in the view plane, so that the unit measured lies at the pivot's distance.
    SceneNavigator::rotateAboutAxis(Vector3D(0, 0, 1), 30.0f);
    SceneNavigator::zoom(-40);
    const float perspective = unitInPixels();
    SceneNavigator::setOrthographic(true);
    EXPECT_NEAR(unitInPixels(), perspective, 1e-4f * perspective);
    const float depth = onScreen(centre).depth;
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);

    SceneNavigator::zoom(-30);
    const float nearer = unitInPixels();
    EXPECT_GT(nearer, perspective * 1.1f) << "up brings it nearer";
    // A pixel is the same length at every depth.
    const float behind = onScreen(centre + Vector3D(0.5f, 0, -1.5f)).right - onScreen(centre + Vector3D(-0.5f, 0, -1.5f)).right;
    EXPECT_NEAR(behind, nearer, 1e-3f * nearer);

    SceneNavigator::setOrthographic(false);
    EXPECT_NEAR(unitInPixels(), nearer, 1e-4f * nearer);
    SceneNavigator::zoom(60);
    EXPECT_LT(unitInPixels(), nearer * 0.9f) << "down takes it away";
}

// The same pixel comes back from its scene point, in both projections, also zoomed in so far that
// the near plane of the orthographic view lies behind the eye.
TEST_F(StandardViewsTest, PixelToSceneToPixelInBothProjections)
{
    for (const bool orthographic : {false, true})
        for (const int zoomSteps : {0, -150}) {
            SceneNavigator::setOrthographic(orthographic);
            SceneNavigator::resetView();
            SceneNavigator::rotateAboutAxis(Vector3D(1, -1, 0.5f), 70.0f);
            SceneNavigator::zoom(zoomSteps);
            SCOPED_TRACE(testing::Message() << (orthographic ? "orthographic" : "perspective") << " zoom " << zoomSteps);
            const Vector3D shown = transformer()->sceneToViewPortWithDepth(centre);
            for (const Vector2D& pixel : {Vector2D(0, 0), Vector2D(123.5f, 456.25f), Vector2D(799, 599)})
                for (const float depth : {0.5f * shown.z, shown.z, 0.999f}) {
                    const Vector3D p = transformer()->viewPortToScene(pixel, depth);
                    const Vector3D back = transformer()->sceneToViewPortWithDepth(p);
                    // Scene points are floats: close to the eye a float step is a hundredth of a pixel.
                    EXPECT_NEAR(back.x, pixel.x, 2e-2f);
                    EXPECT_NEAR(back.y, pixel.y, 2e-2f);
                    EXPECT_NEAR(back.z, depth, 1e-5f);
                }
        }
}

} // namespace
