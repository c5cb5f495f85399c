// What tools read from an orthographic view: the depth under a pixel, the object it belongs to,
// and the footprint cursor's scale and normal.
#include "ObjectPicker.h"
#include "OrthoMapper.h"
#include "RenderFixture.h"

namespace {

Transformer* transformer()
{
    return Transformer::getSceneTransformer();
}

} // namespace

// Two planes facing the viewer, one 300 units away on the left, one 400 away on the right and
// tilted, seen orthographically at the scale the perspective view has 300 units away.
class OrthographicToolsTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        nearPlane = addPlane(60, 1.0f, 0.9f);
        nearPlane->setName("near");
        nearPlane->setObjectTransformation(placed(-40.0f, 0.0f, 0.0f));
        farPlane = addPlane(60, 1.0f, 0.9f);
        farPlane->setName("far");
        MyDataTypes::TransformationMatrix16f tilted;
        MtrCreateRotation4x4fc(0.6f, 1, 1, 0, tilted);
        tilted[12] = 40.0f, tilted[14] = -100.0f;
        farPlane->setObjectTransformation(tilted);
        Scene::getInstance()->setActiveObject(nearPlane);
        lookFromDistance(300.0f);
        SceneNavigator::setOrthographic(true);
        view->renderNow();
    }
    void TearDown() override
    {
        SceneNavigator::setOrthographic(false);
        RenderFixture::TearDown();
    }

    static MyDataTypes::TransformationMatrix16f placed(float x, float y, float z)
    {
        MyDataTypes::TransformationMatrix16f m;
        m[12] = x, m[13] = y, m[14] = z;
        return m;
    }
    QPoint pixelOf(const Vector3D& scenePoint) const
    {
        const Vector2D p = transformer()->sceneToViewPort(scenePoint);
        return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    }

    Object* nearPlane = nullptr;
    Object* farPlane = nullptr;
};

// The depth under a pixel leads back to the surface shown there, whichever its distance, and
// picking names the object it belongs to.
TEST_F(OrthographicToolsTest, DepthReadsAndPickingFindTheSurfaceShown)
{
    const float scale = transformer()->getCamera().getOrthographicScale();
    EXPECT_NEAR(scale, transformer()->getFocalLength(viewHeight) / 300.0f, 1e-4f * scale) << "the pivot's scale";
    struct Case
    {
        Object* object;
        Vector3D sceneCentre;
    };
    for (const Case& c : {Case{nearPlane, Vector3D(-40, 0, 0)}, Case{farPlane, Vector3D(40, 0, -100)}}) {
        const QPoint pixel = pixelOf(c.sceneCentre);
        const float depth = splat->getDepth(pixel.x(), pixel.y());
        ASSERT_LT(depth, 1.0f) << c.object->getName().toStdString();
        const Vector3D shown = transformer()->viewPortToScene(Vector2D(float(pixel.x()), float(pixel.y())), depth);
        EXPECT_NEAR((shown - c.sceneCentre).getLength(), 0.0f, 1.5f / scale) << c.object->getName().toStdString();
        EXPECT_EQ(ObjectPicker::getObjectAt(shown), c.object);
    }
}

// The footprint spans as many scene units at 300 units as at 400, and its normal faces the
// viewer, who looks along the same direction from everywhere.
TEST_F(OrthographicToolsTest, TheFootprintHasOneScaleAtEveryDepth)
{
    const float unitsPerPixel = 1.0f / transformer()->getCamera().getOrthographicScale();
    OrthoMapper mapper(QSize(100, 100), 0);
    const QPoint onNear = pixelOf(Vector3D(-40, 0, 0));
    ASSERT_TRUE(mapper.drawCursor(Vector2D(float(onNear.x()), float(onNear.y())), 0.0f));
    EXPECT_NEAR(mapper.getZScale(), 100.0f * unitsPerPixel, 1e-3f * 100.0f * unitsPerPixel);
    EXPECT_GT(mapper.getToolNormalInObjectSpace().z, 0.999f);

    Scene::getInstance()->setActiveObject(farPlane);
    view->renderNow();
    // Off the far plane's centre: the normal must not lean towards some eye point in front of it.
    const QPoint onFar = pixelOf(Vector3D(52, 12, -100));
    ASSERT_TRUE(mapper.drawCursor(Vector2D(float(onFar.x()), float(onFar.y())), 0.0f));
    EXPECT_NEAR(mapper.getZScale(), 100.0f * unitsPerPixel, 1e-3f * 100.0f * unitsPerPixel);
    const Vector3D n = transformer()->objectToSceneVector(mapper.getToolNormalInObjectSpace());
    Vector3D planeNormal;
    MtrMultVector3D(farPlane->getObjectTransformation(), Vector3D(0, 0, 1), &planeNormal);
    EXPECT_GT(Vector3D::dotProduct(n, planeNormal), 0.995f);
}
