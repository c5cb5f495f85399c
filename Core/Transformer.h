#pragma once

#include "Camera.h"
#include "MyDataTypes.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <QSize>

class Object;

// Converts between the editor's coordinate systems, for the active object:
// object space -> object transformation -> scene space -> scene transformation (what navigation
// changes) -> eye space -> perspective or orthographic projection -> view port pixels with depth in
// [0, 1], 1 meaning the far plane. The projection and its conventions are the Camera's; the
// transformer keeps the lens (field of view, clipping planes, projection) and builds the camera of
// the moment from it, the view port size of Configuration and the scene transformation of Scene.
class Transformer
{
public:
    static Transformer* getSceneTransformer();

    // The camera of the view now, or of a frame of another size.
    Camera getCamera() const;
    Camera getCamera(const QSize& viewPort) const;

    // The scene point that shows at pixel with that depth.
    Vector3D viewPortToScene(const Vector2D& pixel, float depth) const;
    // The pixel where a scene point shows (x, y only).
    Vector2D sceneToViewPort(const Vector3D& point) const;
    // The pixel (x, y) and depth (z) where a scene point shows.
    Vector3D sceneToViewPortWithDepth(const Vector3D& point) const;

    // Between scene space and the active object's space (identity without an active object).
    Vector3D sceneToObject(const Vector3D& point) const;
    Vector3D objectToScene(const Vector3D& point) const;
    // Directions: no translation.
    Vector3D sceneToObjectVector(const Vector3D& v) const;
    Vector3D objectToSceneVector(const Vector3D& v) const;

    // Vertical field of view in degrees and the clipping planes, in eye-space distances.
    float getFieldOfView() const { return fieldOfView; }
    float getNearPlane() const { return nearPlane; }
    float getFarPlane() const { return farPlane; }
    // A near plane that is not finite, or not positive in the perspective projection, or a far
    // plane not beyond it is replaced by a usable one.
    void setClippingPlanes(float nearDistance, float farDistance);

    // The orthographic projection shows every eye distance at the scale the perspective one has at
    // the orthographic distance; SceneNavigator keeps that at the distance of the point the view
    // turns about. Switching keeps the clipping planes usable for the projection switched to.
    bool isOrthographic() const { return projection == Camera::Projection::orthographic; }
    void setOrthographic(bool on);
    float getOrthographicDistance() const { return orthographicDistance; }
    // Distances that are not positive and finite are ignored.
    void setOrthographicDistance(float distance);
    // Pixels per eye-space unit at eye distance 1, for a view port of that height.
    float getFocalLength(int viewPortHeight) const;

private:
    Transformer() = default;

    float fieldOfView = 30.0f;
    float nearPlane = 10.0f;
    float farPlane = 10000.0f;
    Camera::Projection projection = Camera::Projection::perspective;
    float orthographicDistance = 1000.0f;
};
