/*
 * Sets up the projection constants once per camera and converts single points between scene space
 * and the view port. Both directions pass through eye space: the scene map or its inverse handles
 * one half, the header's formulas the other, in double until the final rounding to float. Each
 * conversion branches on the projection kind.
 */
#include "Camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

} // namespace

// With n = 1 and f = 5, depthScale and depthOffset are both 1.25, so depth is 1.25 - 1.25 / 1 = 0
// at the near plane and 1.25 - 1.25 / 5 = 1 at the far one. The scale needs focal, which is
// declared, and so initialised, before it.
Camera::Camera(const QSize& viewPort, float fieldOfView, float nearDistance, float farDistance,
               const float* sceneToEyeColumnMajor, Projection kind, float orthographicDistance)
    : width(std::max(viewPort.width(), 0)), height(std::max(viewPort.height(), 0)),
      focal(focalLengthOf(fieldOfView, viewPort.height())), centreX(0.5f * float(std::max(width, 1)) - 0.5f),
      centreY(0.5f * float(std::max(height, 1)) - 0.5f), nearPlane(nearDistance), farPlane(farDistance),
      depthScale(farDistance / (farDistance - nearDistance)),
      depthOffset(farDistance * nearDistance / (farDistance - nearDistance)), projection(kind),
      orthographicScale(focal / orthographicDistance), inverseDepthRange(1.0f / (farDistance - nearDistance)),
      sceneToEye(sceneToEyeColumnMajor)
{
    std::copy(sceneToEyeColumnMajor, sceneToEyeColumnMajor + 16, sceneToEyeMatrix);
}

float Camera::focalLengthOf(float fieldOfView, int viewPortHeight)
{
    // A height of 600 at 90 degrees gives 300 / tan(45 degrees) = 300.
    return float(0.5 * double(std::max(viewPortHeight, 1)) / std::tan(0.5 * double(fieldOfView) * degreesToRadians));
}

Vector3D Camera::sceneToViewPort(const Vector3D& point) const
{
    double eye[3];
    sceneToEye.point(point.x, point.y, point.z, eye);
    if (isOrthographic())
        return Vector3D(float(orthographicPixelX(eye[0])), float(orthographicPixelY(eye[1])),
                        float(orthographicDepthAt(-eye[2])));
    // The camera looks down -z, so the eye distance is -z and this is its inverse; it is negative
    // behind the camera.
    const double inverseDistance = -1.0 / eye[2];
    return Vector3D(float(pixelX(eye[0], inverseDistance)), float(pixelY(eye[1], inverseDistance)),
                    float(depthAt(inverseDistance)));
}

Vector3D Camera::viewPortToScene(const Vector2D& pixel, float depth) const
{
    double scene[3];
    if (isOrthographic()) {
        sceneToEye.inverse().point(orthographicEyeX(double(pixel.x)), orthographicEyeY(double(pixel.y)),
                                   -orthographicDistanceAt(double(depth)), scene);
    } else {
        // The ray has z = -1, so scaling it by the eye distance t lands on the point at that
        // depth.
        const double t = 1.0 / inverseDistanceAt(double(depth));
        sceneToEye.inverse().point(rayX(double(pixel.x)) * t, rayY(double(pixel.y)) * t, -t, scene);
    }
    return Vector3D(float(scene[0]), float(scene[1]), float(scene[2]));
}

Vector3D Camera::getEyeInScene() const
{
    return sceneToEye.inverse().getTranslation();
}

Vector3D Camera::towardsViewer(const Vector3D& scenePoint) const
{
    // Parallel rays make the direction the same for every point: eye-space +z, turned into scene
    // space without translation.
    if (isOrthographic())
        return sceneToEye.inverse().vector(Vector3D(0.0f, 0.0f, 1.0f));
    return getEyeInScene() - scenePoint;
}
