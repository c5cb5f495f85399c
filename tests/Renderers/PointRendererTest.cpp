#include "PointProjector.h"
#include "RenderFixture.h"

#include <cmath>
#include <memory>

// The preview's squares pixel for pixel: each covers the pixels within its half size of its centre,
// also where it reaches from one band of rows into the next and where the frame's edges cut it.
class PointRendererTest : public RenderFixture
{
};

TEST_F(PointRendererTest, SquaresCoverExactlyTheirPixels)
{
    lookFromDistance(100.0f);
    const Transformer* transformer = Transformer::getSceneTransformer();
    const float planeDepth = transformer->sceneToViewPortWithDepth(Vector3D(0, 0, 0)).z;
    struct Case
    {
        float x, y; // the centre, a quarter off the pixel grid
        float axis; // in scene units: large ones get the largest square, small ones one pixel
    };
    const Case cases[] = {
        {40.25f, 9.25f, 10.0f},   // rows 7 to 12: from the first band of rows into the second
        {318.75f, 100.25f, 10.0f}, // cut by the right edge
        {2.25f, 237.75f, 10.0f},   // cut by the left and the bottom edge
        {150.25f, 60.25f, 0.01f},  // one pixel
        {321.75f, 180.25f, 10.0f}, // its left edge the last column, its centre beyond it
    };
    auto object = std::make_unique<Object>("squares");
    for (const Case& c : cases) {
        const Vector3D p = transformer->viewPortToScene(Vector2D(c.x, c.y), planeDepth);
        object->getSurfelCollection()->addSurfel(
            SurfelInterface(Vector3D(p.x, p.y, 0), Vector3D(0, 0, 1), Vector3D(c.axis, 0, 0), Vector3D(0, c.axis, 0),
                            qRgb(200, 100, 50)),
            false);
    }
    Scene::getInstance()->addObject(std::move(object));
    render(point.get());

    auto inside = [&](int x, int y) {
        for (const Case& c : cases) {
            const float half = c.axis > 1.0f ? PointProjector::maximumHalfSize : 0.5f;
            if (x >= std::ceil(c.x - half) && x <= std::floor(c.x + half) && y >= std::ceil(c.y - half) &&
                y <= std::floor(c.y + half))
                return true;
        }
        return false;
    };
    int nOfCovered = 0;
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x) {
            const bool covered = point->getDepth(x, y) < 1.0f;
            ASSERT_EQ(covered, inside(x, y)) << x << ", " << y;
            ASSERT_EQ(isBackground(view->getFrame(), x, y), !covered) << x << ", " << y;
            if (covered) {
                EXPECT_NEAR(point->getDepth(x, y), planeDepth, 1e-5f) << x << ", " << y;
            }
            nOfCovered += covered;
        }
    // Six by six pixels, cut to four columns, and to five rows; one; and one column of six.
    EXPECT_EQ(nOfCovered, 6 * 6 + 4 * 6 + 6 * 5 + 1 + 6);
}
