#include "Configuration.h"
#include "SceneFixture.h"
#include "SceneNavigator.h"
#include "Transformer.h"

#include <gtest/gtest.h>

namespace {

// A square of surfels facing the viewer after the view is reset, 800 x 600 pixels.
class SceneNavigatorTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Configuration::getInstance()->setViewPortSize(QSize(800, 600));
        auto square = std::make_unique<Object>("square");
        for (int x = -5; x <= 5; ++x)
            for (int y = -5; y <= 5; ++y)
                square->getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(float(x), float(y), 0),
                                                                         Vector3D(0, 0, 1), Vector3D(0.5f, 0, 0),
                                                                         Vector3D(0, 0.5f, 0), 0xff808080u),
                                                         false);
        Scene::getInstance()->addObject(std::move(square));
        SceneNavigator::resetView();
    }

    static Vector2D pixelOf(const Vector3D& point) { return Transformer::getSceneTransformer()->sceneToViewPort(point); }
};

// Each gesture moves the model the way the mouse goes: a pan drags the point under the mouse along,
// a trackball drag turns the side under it the same way, a drag up or the wheel forward (dy < 0)
// brings it nearer.
TEST_F(SceneNavigatorTest, TheModelFollowsTheMouse)
{
    const Vector2D centre = pixelOf(Vector3D(0, 0, 0));
    SceneNavigator::pan(40, -30);
    const Vector2D panned = pixelOf(Vector3D(0, 0, 0));
    EXPECT_NEAR(panned.x - centre.x, 40.0f, 1.0f);
    EXPECT_NEAR(panned.y - centre.y, -30.0f, 1.0f);
    SceneNavigator::pan(-40, 30);

    const float width = pixelOf(Vector3D(5, 0, 0)).x - pixelOf(Vector3D(-5, 0, 0)).x;
    SceneNavigator::zoom(-50);
    const float nearer = pixelOf(Vector3D(5, 0, 0)).x - pixelOf(Vector3D(-5, 0, 0)).x;
    EXPECT_GT(nearer, width * 1.05f) << "up brings it nearer";
    SceneNavigator::zoom(50);
    SceneNavigator::zoom(50);
    EXPECT_LT(pixelOf(Vector3D(5, 0, 0)).x - pixelOf(Vector3D(-5, 0, 0)).x, width * 0.95f) << "down takes it away";

    SceneNavigator::resetView();
    // Dragged to the right from the middle, the front turns right: a point in front of the centre
    // (towards the viewer) moves right on screen; dragged down, it moves down.
    const Vector2D front = pixelOf(Vector3D(0, 0, 3));
    SceneNavigator::rotate(400, 300, 460, 300);
    EXPECT_GT(pixelOf(Vector3D(0, 0, 3)).x, front.x + 5.0f);
    SceneNavigator::resetView();
    SceneNavigator::rotate(400, 300, 400, 360);
    EXPECT_GT(pixelOf(Vector3D(0, 0, 3)).y, front.y + 5.0f);
}

} // namespace
