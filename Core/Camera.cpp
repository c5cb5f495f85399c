/*
 * Converts points between scene space and the view port by chaining the scene transformation with
 * the header's projection templates, in double until the result is returned.
 */
#include "Camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

} // namespace

// width and height are declared first and so initialised first; the centres rely on that. A width
// of 800 gives centreX 399.5.
Camera::Camera(const QSize& viewPort, float fieldOfView, float nearDistance, float farDistance,
               const float* sceneToEyeColumnMajor)
    : width(std::max(viewPort.width(), 0)), height(std::max(viewPort.height(), 0)),
      focal(focalLengthOf(fieldOfView, viewPort.height())), centreX(0.5f * float(std::max(width, 1)) - 0.5f),
      centreY(0.5f * float(std::max(height, 1)) - 0.5f), nearPlane(nearDistance), farPlane(farDistance),
      depthScale(farDistance / (farDistance - nearDistance)),
      depthOffset(farDistance * nearDistance / (farDistance - nearDistance)), sceneToEye(sceneToEyeColumnMajor)
{
    std::copy(sceneToEyeColumnMajor, sceneToEyeColumnMajor + 16, sceneToEyeMatrix);
}

float Camera::focalLengthOf(float fieldOfView, int viewPortHeight)
{
    // A height of 600 at 90 degrees gives 300 pixels.
    return float(0.5 * double(std::max(viewPortHeight, 1)) / std::tan(0.5 * double(fieldOfView) * degreesToRadians));
}

Vector3D Camera::sceneToViewPort(const Vector3D& point) const
{
    double eye[3];
    sceneToEye.point(point.x, point.y, point.z, eye);
    // The camera looks down -z, so the eye distance is -eye[2]; a point with eye z 0 has no finite
    // image.
    const double inverseDistance = -1.0 / eye[2];
    return Vector3D(float(pixelX(eye[0], inverseDistance)), float(pixelY(eye[1], inverseDistance)),
                    float(depthAt(inverseDistance)));
}

Vector3D Camera::viewPortToScene(const Vector2D& pixel, float depth) const
{
    // With planes 1 and 3, depthScale and depthOffset are both 1.5, so depth 0.75 gives 1 / t =
    // 0.5 and t = 2.
    const double t = 1.0 / inverseDistanceAt(double(depth));
    double scene[3];
    sceneToEye.inverse().point(rayX(double(pixel.x)) * t, rayY(double(pixel.y)) * t, -t, scene);
    return Vector3D(float(scene[0]), float(scene[1]), float(scene[2]));
}

Vector3D Camera::getEyeInScene() const
{
    return sceneToEye.inverse().getTranslation();
}
