#include "Camera.h"
#include "MatrixUtility.h"
#include "MyDataTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scene turned about an axis and pushed away from the camera.
MyDataTypes::TransformationMatrix16f sceneToEye()
{
    MyDataTypes::TransformationMatrix16f m;
    MtrCreateRotation4x4fc(0.8f, 1.0f, 2.0f, -1.0f, m);
    m[12] = 7.0f, m[13] = -3.0f, m[14] = -400.0f;
    return m;
}

} // namespace

// The rasterisers run the projection in float, the tools in double: both must name the same pixel
// and depth for a point, and the camera must know where it stands.
TEST(CameraTest, FloatAndDoubleAgreeAndTheEyeSitsAtTheOrigin)
{
    const MyDataTypes::TransformationMatrix16f m = sceneToEye();
    const Camera camera(QSize(640, 480), 30.0f, 100.0f, 900.0f, m);
    const Vector3D point(12.0f, -30.0f, 45.0f);
    Vector3D eye;
    MtrMultVector3DHom(m, point, &eye);
    const float inverseDistance = -1.0f / eye.z;
    const Vector3D shown = camera.sceneToViewPort(point);
    EXPECT_NEAR(camera.pixelX(eye.x, inverseDistance), shown.x, 1e-3f);
    EXPECT_NEAR(camera.pixelY(eye.y, inverseDistance), shown.y, 1e-3f);
    EXPECT_NEAR(camera.depthAt(inverseDistance), shown.z, 1e-6f);
    const Vector3D back = camera.viewPortToScene(Vector2D(shown.x, shown.y), shown.z);
    EXPECT_NEAR((back - point).getLength(), 0.0f, 1e-2f);

    // The eye ray through a pixel leads back to it.
    const float rx = camera.rayX(shown.x), ry = camera.rayY(shown.y);
    EXPECT_NEAR(camera.pixelX(rx, 1.0f), shown.x, 1e-3f);
    EXPECT_NEAR(camera.pixelY(ry, 1.0f), shown.y, 1e-3f);

    Vector3D eyeInScene;
    MtrMultVector3DHom(m, camera.getEyeInScene(), &eyeInScene);
    EXPECT_NEAR(eyeInScene.getLength(), 0.0f, 1e-3f);
}

TEST(CameraTest, AnEmptyViewPortCountsAsOnePixel)
{
    const MyDataTypes::TransformationMatrix16f identity;
    const Camera camera(QSize(0, 0), 30.0f, 1.0f, 10.0f, identity);
    EXPECT_EQ(camera.getWidth(), 0);
    EXPECT_EQ(camera.getCentreX(), 0.0f);
    EXPECT_EQ(camera.getCentreY(), 0.0f);
    EXPECT_NEAR(camera.getFocalLength(), 0.5f / std::tan(15.0f * 3.14159265f / 180.0f), 1e-5f);
    const Vector3D p = camera.sceneToViewPort(Vector3D(0, 0, -5));
    EXPECT_TRUE(p.isFinite());
}
