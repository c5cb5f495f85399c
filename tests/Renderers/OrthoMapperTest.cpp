#include "OrthoMapper.h"
#include "RenderFixture.h"

#include <algorithm>
#include <cmath>

namespace {

MyDataTypes::TransformationMatrix16f rotation(float angle, float x, float y, float z)
{
    MyDataTypes::TransformationMatrix16f m;
    MtrCreateRotation4x4fc(angle, x, y, z, m);
    return m;
}

} // namespace

class OrthoMapperTest : public RenderFixture
{
protected:
    // A dense plane, tilted by the object transformation, seen from 300 units.
    Object* addTiltedPlane(const MyDataTypes::TransformationMatrix16f& transformation)
    {
        Object* plane = addPlane(200, 1.0f, 0.9f);
        plane->setObjectTransformation(transformation);
        lookFromDistance(300.0f);
        view->renderNow();
        return plane;
    }
    const QPoint centre{viewWidth / 2, viewHeight / 2};
};

TEST_F(OrthoMapperTest, FalseWithoutSurfaceUnderTheCursor)
{
    OrthoMapper mapper(QSize(100, 100), 0);
    EXPECT_FALSE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f)) << "no active object";

    addTiltedPlane(MyDataTypes::TransformationMatrix16f());
    const QImage clean = view->getFrame().copy();
    EXPECT_FALSE(mapper.drawCursor(Vector2D(2, 2), 0.0f)) << "background";
    EXPECT_FALSE(mapper.drawCursor(Vector2D(-50, 10), 0.0f)) << "outside the view";
    EXPECT_EQ(view->getFrame(), clean);

    RendererManager::getInstance()->setMainRenderer(nullptr);
    EXPECT_FALSE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f)) << "no renderer";
}

TEST_F(OrthoMapperTest, NormalOfATiltedPlaneFacesTheViewer)
{
    struct Case
    {
        MyDataTypes::TransformationMatrix16f objectTransformation;
        Vector3D expectedInObject;
    };
    // The plane's object normal is +z; turned away from the viewer the mapper must flip it.
    const Case cases[] = {
        {rotation(0.5f, 1, 0, 0), Vector3D(0, 0, 1)},
        {rotation(-0.9f, 0, 1, 0), Vector3D(0, 0, 1)},
        {rotation(3.14159265f - 0.6f, 1, 1, 0), Vector3D(0, 0, -1)},
    };
    for (const Case& c : cases) {
        Scene::getInstance()->removeAllObjects();
        addTiltedPlane(c.objectTransformation);
        OrthoMapper mapper(QSize(100, 100), 0);
        ASSERT_TRUE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f));
        const Vector3D n = mapper.getToolNormalInObjectSpace();
        EXPECT_NEAR(n.getLength(), 1.0f, 1e-5f);
        EXPECT_GT(Vector3D::dotProduct(n, c.expectedInObject), 0.999f) << n.x << " " << n.y << " " << n.z;
    }
}

TEST_F(OrthoMapperTest, ZScaleIsTheFootprintWidthInObjectUnits)
{
    // Scaled by 2, so an object unit is two scene units; the plane lies at eye distance 300.
    MyDataTypes::TransformationMatrix16f scaled;
    scaled[0] = scaled[5] = scaled[10] = 2.0f;
    addTiltedPlane(scaled);
    const float unitsPerPixel = 300.0f / Transformer::getSceneTransformer()->getFocalLength(viewHeight) / 2.0f;
    OrthoMapper mapper(QSize(100, 60), 0);
    EXPECT_FLOAT_EQ(mapper.getZScale(), 1.0f) << "before the first cursor: the z factor";
    ASSERT_TRUE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f));
    EXPECT_NEAR(mapper.getZScale(), 100.0f * unitsPerPixel, 1e-3f);

    // Adjustments are relative to the remembered shape, not cumulative; dragging up (negative
    // pixels) grows them.
    mapper.initAdjustCursorShape();
    mapper.adjustCursorShape(OrthoMapper::WIDTH, -50);
    mapper.adjustCursorShape(OrthoMapper::WIDTH, -20);
    mapper.adjustCursorShape(OrthoMapper::Z_FACTOR, -100);
    ASSERT_TRUE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f));
    EXPECT_NEAR(mapper.getZScale(), 120.0f * unitsPerPixel * std::exp(1.0f), 1e-3f);
}

// Every kind of adjustment grows its value as the mouse goes up (negative pixels) and shrinks it
// as it goes down: seen in the outline drawn, or in the z scale.
TEST_F(OrthoMapperTest, DraggingUpGrowsEveryKindOfAdjustment)
{
    addTiltedPlane(MyDataTypes::TransformationMatrix16f());
    const QImage clean = view->getFrame().copy();
    // The outline's box on screen, and how far below the centre its right end lies (a clockwise
    // turn takes it down).
    struct Outline
    {
        int width = 0, height = 0;
        float rightEndBelowCentre = 0;
    };
    const auto outlineOf = [&](OrthoMapper::_cursor kind, int pixels, float& zScale) {
        OrthoMapper mapper(QSize(120, 30), 0);
        mapper.initAdjustCursorShape();
        mapper.adjustCursorShape(kind, pixels);
        EXPECT_TRUE(mapper.drawCursor(Vector2D(centre.x(), centre.y()), 0.0f));
        zScale = mapper.getZScale();
        const QImage& frame = view->getFrame();
        Outline outline;
        int left = frame.width(), right = -1, top = frame.height(), bottom = -1, rightmost = -1;
        float rightY = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixel(x, y) != clean.pixel(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    if (x > rightmost)
                        rightmost = x, rightY = float(y);
                }
        outline.width = right - left;
        outline.height = bottom - top;
        outline.rightEndBelowCentre = rightY - float(centre.y());
        return outline;
    };
    const struct
    {
        const char* name;
        OrthoMapper::_cursor kind;
    } kinds[] = {{"size", OrthoMapper::SIZE}, {"width", OrthoMapper::WIDTH}, {"height", OrthoMapper::HEIGHT},
                 {"turn", OrthoMapper::ROTATION}, {"z factor", OrthoMapper::Z_FACTOR}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        float upScale = 0, downScale = 0, stillScale = 0;
        const Outline up = outlineOf(k.kind, -20, upScale);
        const Outline down = outlineOf(k.kind, 20, downScale);
        const Outline still = outlineOf(k.kind, 0, stillScale);
        switch (k.kind) {
        case OrthoMapper::SIZE:
            EXPECT_GT(up.width, still.width);
            EXPECT_GT(up.height, still.height);
            EXPECT_LT(down.width, still.width);
            break;
        case OrthoMapper::WIDTH:
            EXPECT_GT(up.width, still.width);
            EXPECT_LT(down.width, still.width);
            EXPECT_EQ(up.height, still.height);
            break;
        case OrthoMapper::HEIGHT:
            EXPECT_GT(up.height, still.height);
            EXPECT_LT(down.height, still.height);
            EXPECT_EQ(up.width, still.width);
            break;
        case OrthoMapper::ROTATION:
            EXPECT_GT(up.rightEndBelowCentre, 3.0f) << "clockwise";
            EXPECT_LT(down.rightEndBelowCentre, -3.0f);
            break;
        case OrthoMapper::Z_FACTOR:
            EXPECT_NEAR(upScale / stillScale, std::exp(0.2f), 1e-4f);
            EXPECT_NEAR(downScale / stillScale, std::exp(-0.2f), 1e-4f);
            break;
        }
    }
}

TEST_F(OrthoMapperTest, RedrawnCursorLeavesNoTraceOfTheOldOne)
{
    addTiltedPlane(rotation(0.4f, 1, 0.3f, 0));
    const QImage clean = view->getFrame().copy();
    const Vector2D first(centre.x() - 20, centre.y()), second(centre.x() + 25, centre.y() + 10);

    // The frame with only the second cursor, from a mapper that never drew the first.
    QImage expected;
    {
        OrthoMapper reference(QSize(100, 100), 0);
        ASSERT_TRUE(reference.drawCursor(second, 0.0f));
        expected = view->getFrame().copy();
        EXPECT_NE(expected, clean) << "the outline shows";
        reference.reset();
        view->renderNow();
    }
    ASSERT_EQ(view->getFrame(), clean);

    OrthoMapper mapper(QSize(100, 100), 0);
    // Moving without a repaint: the old outline is XORed away.
    ASSERT_TRUE(mapper.drawCursor(first, 0.0f));
    ASSERT_TRUE(mapper.drawCursor(second, 0.0f));
    EXPECT_EQ(view->getFrame(), expected);

    // A repaint wiped the outline; after reset() the mapper must not "erase" it again.
    ASSERT_TRUE(mapper.drawCursor(first, 0.0f));
    view->renderNow();
    mapper.reset();
    ASSERT_TRUE(mapper.drawCursor(second, 0.0f));
    EXPECT_EQ(view->getFrame(), expected);

    // Off the surface the outline goes and nothing new is drawn.
    EXPECT_FALSE(mapper.drawCursor(Vector2D(-30, 5), 0.0f));
    EXPECT_EQ(view->getFrame(), clean);
}
