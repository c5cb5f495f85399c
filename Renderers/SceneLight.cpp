/*
 * Holds one light mode for the whole process, and turns the fixed light's scene direction into eye
 * space with the camera's matrix, at unit length.
 */
#include "SceneLight.h"

#include "Camera.h"

#include <atomic>
#include <cmath>

namespace {

// Relaxed order is enough for its loads and stores, as the mode publishes no other data.
std::atomic<SceneLight::Mode> mode{SceneLight::Mode::headlight};

Vector3D unit(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        return Vector3D(0, 0, 1);
    return Vector3D(float(x / length), float(y / length), float(z / length));
}

} // namespace

void SceneLight::setMode(Mode chosen)
{
    mode.store(chosen, std::memory_order_relaxed);
}

SceneLight::Mode SceneLight::getMode()
{
    return mode.load(std::memory_order_relaxed);
}

Vector3D SceneLight::getFixedDirectionInScene()
{
    return unit(-0.4, 0.6, 0.7);
}

Vector3D SceneLight::fixedDirectionInEye(const Camera& camera)
{
    const float* m = camera.getSceneToEye();
    const Vector3D d = getFixedDirectionInScene();
    // The translation in m[12] to m[14] is left out, since a direction has no position; unit then
    // removes any scaling.
    return unit(double(m[0]) * d.x + double(m[4]) * d.y + double(m[8]) * d.z,
                double(m[1]) * d.x + double(m[5]) * d.y + double(m[9]) * d.z,
                double(m[2]) * d.x + double(m[6]) * d.y + double(m[10]) * d.z);
}
