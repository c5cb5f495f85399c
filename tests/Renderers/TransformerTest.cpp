/*
 * Checks the mapping from scene to view port and back, and from the active object's space to the
 * scene and back. The fixture fixes a 640 by 480 view port and clipping planes at 50 and 5000, and
 * the expected pixels and depths follow from those numbers. The transformer is a shared instance
 * that reads the current scene, so each test sets the transformations it needs before it asks for
 * a point.
 */
#include "Configuration.h"
#include "MatrixUtility.h"
#include "SceneFixture.h"
#include "Transformer.h"

#include <cmath>

namespace {

Transformer* transformer()
{
    return Transformer::getSceneTransformer();
}

// Points are scaled, then rotated, then moved. The move is written into elements 12 to 14 after
// the product, so the scale does not affect it. A uniform scale commutes with the rotation, so the
// order of the two factors does not matter.
MyDataTypes::TransformationMatrix16f rotatedAndMoved(float angle, const Vector3D& axis, const Vector3D& move,
                                                     float scale = 1.0f)
{
    MyDataTypes::TransformationMatrix16f m;
    float rotation[16], scaling[16];
    MtrCreateRotation4x4fc(angle, axis.x, axis.y, axis.z, rotation);
    MtrUnity4x4f(scaling);
    scaling[0] = scaling[5] = scaling[10] = scale;
    MtrMult4x4f(rotation, scaling, m);
    m[12] = move.x, m[13] = move.y, m[14] = move.z;
    return m;
}

} // namespace

class TransformerTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Configuration::getInstance()->setViewPortSize(QSize(640, 480));
        transformer()->setClippingPlanes(50.0f, 5000.0f);
    }
};

TEST_F(TransformerTest, ViewPortConventions)
{
    Scene::getInstance()->setTransformationMatrix(MyDataTypes::TransformationMatrix16f());
    // Half the view height over the tangent of 15 degrees, a vertical field of view of 30 degrees:
    // 240 / 0.26795 is about 895.7 pixels.
    const float focal = transformer()->getFocalLength(480);
    EXPECT_NEAR(focal, 240.0f / std::tan(15.0f * 3.14159265f / 180.0f), 1e-3f);

    // On the view axis: the middle of the view; at the clipping planes: depth 0 and 1.
    const Vector3D centre = transformer()->sceneToViewPortWithDepth(Vector3D(0, 0, -50));
    // Pixel centres lie at whole coordinates, so the middle of 640 columns is (640 - 1) / 2 =
    // 319.5.
    EXPECT_FLOAT_EQ(centre.x, 319.5f);
    EXPECT_FLOAT_EQ(centre.y, 239.5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-6f);
    EXPECT_NEAR(transformer()->sceneToViewPortWithDepth(Vector3D(0, 0, -5000)).z, 1.0f, 1e-6f);
    EXPECT_GT(transformer()->sceneToViewPortWithDepth(Vector3D(0, 0, 10)).z, 1.0f) << "behind the camera";

    // Up and to the left shows towards pixel (0, 0); one pixel is focal pixels per unit at distance 1.
    const Vector2D upLeft = transformer()->sceneToViewPort(Vector3D(-100, 100, -1000));
    // The offset is 100 / 1000 = 0.1 of the focal length, about 89.6 pixels, which puts the point
    // near (229.9, 149.9).
    EXPECT_NEAR(upLeft.x, 319.5f - focal * 0.1f, 1e-3f);
    EXPECT_NEAR(upLeft.y, 239.5f - focal * 0.1f, 1e-3f);
}

TEST_F(TransformerTest, ViewPortRoundTripsAtFloatPrecision)
{
    struct Case
    {
        MyDataTypes::TransformationMatrix16f scene;
        // The inverse of the scale in the matrix; it converts an error in eye space to scene
        // units.
        float sceneUnitsPerEyeUnit;
    };
    const Case cases[] = {
        {rotatedAndMoved(0.0f, Vector3D(0, 0, 1), Vector3D(0, 0, -850)), 1.0f},
        {rotatedAndMoved(1.1f, Vector3D(1, 2, 3), Vector3D(30, -20, -900)), 1.0f},
        {rotatedAndMoved(-2.5f, Vector3D(0, 1, 0), Vector3D(1e4f, 5e3f, -2e4f)), 1.0f},
        {rotatedAndMoved(0.3f, Vector3D(1, 0, 0), Vector3D(0, 0, -8.5e-3f), 1e-5f), 1e5f},
    };
    for (const Case& c : cases) {
        Scene::getInstance()->setTransformationMatrix(c.scene);
        // Clipping planes around the scene's content, as a fitted view has them.
        float inverse[16];
        // The last case scales by 1e-5, so its determinant is about 1e-15. An inverse that took
        // small determinants for singular ones would fail here.
        ASSERT_TRUE(MtrInverse4x4f(c.scene, inverse));
        Vector3D eye;
        MtrMultVector3DHom(c.scene, Vector3D(0, 0, 0), &eye);
        const float distance = std::fabs(eye.z);
        transformer()->setClippingPlanes(distance * 0.05f, distance * 3.0f);
        for (const Vector3D& offset : {Vector3D(0, 0, 0), Vector3D(0.3f, -0.2f, 0.1f), Vector3D(-0.4f, 0.4f, -0.4f)}) {
            // The offsets keep the eye depth between 0.96 and 1.16 times the distance, well inside
            // planes at 0.05 and 3 times it.
            Vector3D eyePoint = Vector3D(0, 0, -distance) + offset * (distance / 2.5f);
            Vector3D p;
            MtrMultVector3DHom(inverse, eyePoint, &p);
            const Vector3D v = transformer()->sceneToViewPortWithDepth(p);
            const Vector3D back = transformer()->viewPortToScene(Vector2D(v.x, v.y), v.z);
            // Depth in float resolves the eye distance to a few ulps of the far/near ratio.
            const float tolerance = 2e-5f * distance * c.sceneUnitsPerEyeUnit;
            // The tolerance grows with the scene: at distance 850 it is 0.017, and in the scaled
            // case 2e-5 * 0.0085 * 1e5 gives 0.017 again.
            EXPECT_NEAR(back.x, p.x, tolerance) << distance;
            EXPECT_NEAR(back.y, p.y, tolerance) << distance;
            EXPECT_NEAR(back.z, p.z, tolerance) << distance;
            const Vector2D again = transformer()->sceneToViewPort(back);
            EXPECT_NEAR(again.x, v.x, 1e-3f);
            EXPECT_NEAR(again.y, v.y, 1e-3f);
        }
    }
}

TEST_F(TransformerTest, ObjectSpaceOfTheActiveObject)
{
    const Vector3D p(3, -4, 5), v(1, 2, -2);
    EXPECT_EQ(transformer()->sceneToObject(p), p) << "no active object: identity";

    Object* object = addLineObject(2);
    object->setObjectTransformation(rotatedAndMoved(0.7f, Vector3D(1, 1, 0), Vector3D(10, 20, 30), 2.5f));
    const Vector3D inScene = transformer()->objectToScene(p);
    const Vector3D back = transformer()->sceneToObject(inScene);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    // Mapping p as a vector and adding the move by hand must agree with mapping it as a point.
    EXPECT_NEAR(inScene.getLength(), (transformer()->objectToSceneVector(p) + Vector3D(10, 20, 30)).getLength(), 1e-4f);

    // Vectors carry no translation, only the scaled rotation.
    const Vector3D vInScene = transformer()->objectToSceneVector(v);
    // v has length 3, so the scale of 2.5 makes it 7.5.
    EXPECT_NEAR(vInScene.getLength(), 2.5f * v.getLength(), 1e-4f);
    const Vector3D vBack = transformer()->sceneToObjectVector(vInScene);
    EXPECT_NEAR((vBack - v).getLength(), 0.0f, 1e-5f);

    // A singular transformation never yields NaN.
    MyDataTypes::TransformationMatrix16f flat;
    // Element 10 scales z; with zero there, depth is lost and no inverse exists.
    flat[10] = 0.0f;
    object->setObjectTransformation(flat);
    EXPECT_TRUE(transformer()->sceneToObject(p).isFinite());
}
