/*
 * Converts points and directions between object space, scene space and view port pixels. Each
 * conversion builds its Camera or AffineMap afresh from Scene, Configuration and the lens fields,
 * so it follows the current view and active object without any cache to invalidate. The setters
 * change only the lens fields, and the next camera built picks them up.
 */
#include "Transformer.h"

#include "AffineMap.h"
#include "Configuration.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>

namespace {

AffineMap activeObjectToScene()
{
    const Object* object = Scene::getInstance()->getActiveObject();
    // A default-constructed matrix is the identity, so without an active object both spaces
    // coincide.
    return object ? AffineMap(object->getObjectTransformation()) : AffineMap(MyDataTypes::TransformationMatrix16f());
}

} // namespace

Transformer* Transformer::getSceneTransformer()
{
    static Transformer* instance = new Transformer();
    return instance;
}

Camera Transformer::getCamera() const
{
    return getCamera(Configuration::getInstance()->getViewPortSize());
}

Camera Transformer::getCamera(const QSize& viewPort) const
{
    return Camera(viewPort, fieldOfView, nearPlane, farPlane, Scene::getInstance()->getTransformationMatrix(), projection,
                  orthographicDistance);
}

Vector3D Transformer::viewPortToScene(const Vector2D& pixel, float depth) const
{
    return getCamera().viewPortToScene(pixel, depth);
}

Vector2D Transformer::sceneToViewPort(const Vector3D& point) const
{
    const Vector3D p = sceneToViewPortWithDepth(point);
    return Vector2D(p.x, p.y);
}

Vector3D Transformer::sceneToViewPortWithDepth(const Vector3D& point) const
{
    return getCamera().sceneToViewPort(point);
}

Vector3D Transformer::sceneToObject(const Vector3D& point) const
{
    // The inverse is worked out again on every call, a cost that counts in loops over many points.
    return activeObjectToScene().inverse().point(point);
}

Vector3D Transformer::objectToScene(const Vector3D& point) const
{
    return activeObjectToScene().point(point);
}

Vector3D Transformer::sceneToObjectVector(const Vector3D& v) const
{
    return activeObjectToScene().inverse().vector(v);
}

Vector3D Transformer::objectToSceneVector(const Vector3D& v) const
{
    return activeObjectToScene().vector(v);
}

void Transformer::setClippingPlanes(float nearDistance, float farDistance)
{
    if (isOrthographic()) {
        // Depth stays defined with a near plane behind the eye: a zoomed-in view keeps the
        // object's front. The far plane keeps a few float steps beyond it.
        nearPlane = std::isfinite(nearDistance) ? nearDistance : 0.0f;
        // The smallest far plane accepted: a near plane of 10000 needs a gap of 1, one of 0 a gap
        // of 0.001.
        const float least = nearPlane + std::max(std::fabs(nearPlane) * 1e-4f, 1e-3f);
        farPlane = std::isfinite(farDistance) && farDistance > least ? farDistance : least + std::fabs(least);
        return;
    }
    // Keep the depth mapping defined: a positive near plane strictly before the far plane.
    nearPlane = std::isfinite(nearDistance) && nearDistance > 0.0f ? nearDistance : 1e-3f;
    // With a near plane of 10, a far plane of 10.0005 is too close and becomes 20.
    farPlane = std::isfinite(farDistance) && farDistance > nearPlane * 1.0001f ? farDistance : nearPlane * 2.0f;
}

void Transformer::setOrthographic(bool on)
{
    projection = on ? Camera::Projection::orthographic : Camera::Projection::perspective;
    // Must follow the assignment, as the checks depend on the projection. A near plane of -50 kept
    // by the orthographic projection becomes 0.001 in perspective, and switching back does not
    // restore it.
    setClippingPlanes(nearPlane, farPlane);
}

void Transformer::setOrthographicDistance(float distance)
{
    if (std::isfinite(distance) && distance > 0.0f)
        orthographicDistance = distance;
}

float Transformer::getFocalLength(int viewPortHeight) const
{
    return Camera::focalLengthOf(fieldOfView, viewPortHeight);
}
