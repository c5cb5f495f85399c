#pragma once

#include "MyDataTypes.h"
#include "Vector2D.h"
#include "Vector3D.h"

class Object;

// Converts between the editor's coordinate systems, for the active object:
// object space -> object transformation -> scene space -> scene transformation (what navigation
// changes) -> eye space (camera at the origin looking down -z, y up) -> perspective projection ->
// view port pixels (origin top left, y down) with depth in [0, 1], 1 meaning the far plane.
// The view port size comes from Configuration, the scene transformation from Scene.
//
// Pixel (i, j) has its centre at view port coordinates (i, j) and covers [i - 0.5, i + 0.5), so a
// mouse position and getDepth(x, y) of a renderer name the same point. A pixel's eye-space ray
// is ((x - cx) / focal, -(y - cy) / focal, -1) with cx = width / 2 - 0.5, cy = height / 2 - 0.5 and
// focal = getFocalLength(height). Depth is f (t - n) / (t (f - n)) for the eye distance t along -z
// (0 at the near plane n, 1 at the far plane f); points behind the camera get a depth outside [0, 1].
// An empty view port is treated as one pixel.
class Transformer
{
public:
    static Transformer* getSceneTransformer();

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
    // A near plane that is not positive or a far plane not beyond it is replaced by a usable one.
    void setClippingPlanes(float nearDistance, float farDistance);
    // Pixels per eye-space unit at eye distance 1, for a view port of that height.
    float getFocalLength(int viewPortHeight) const;

    // Column-major 4x4 matrices: eye -> clip space, and object (of object, or the active one when
    // null) -> eye space.
    void getProjectionMatrix(float* out) const;
    void getObjectToEyeMatrix(const Object* object, float* out) const;

private:
    Transformer() = default;

    float fieldOfView = 30.0f;
    float nearPlane = 10.0f;
    float farPlane = 10000.0f;
};
