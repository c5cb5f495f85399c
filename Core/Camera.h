#pragma once

#include "AffineMap.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <QSize>

// The viewer of one frame, and the one place where the editor's projection is written down. Both
// renderers, the transformer and the footprint cursor see the scene through it.
//
// Eye space has the camera at the origin looking down -z, y up; the scene transformation maps scene
// space into it. A perspective projection maps eye space to view port pixels (origin top left, y
// down): pixel (i, j) has its centre at view port coordinates (i, j) and covers [i - 0.5, i + 0.5),
// so a mouse position and a renderer's getDepth(x, y) name the same point. A pixel's eye-space ray
// is ((x - cx) / focal, -(y - cy) / focal, -1) with cx = width / 2 - 0.5, cy = height / 2 - 0.5 and
// focal = height / 2 / tan(fieldOfView / 2). Depth is f (t - n) / (t (f - n)) for the eye distance
// t along -z: 0 at the near plane n, 1 at the far plane f, outside [0, 1] behind the camera. Being a
// function of 1 / t, it is affine in the pixel across any plane. An empty view port counts as one
// pixel.
//
// The formulas are templates on the number type: the rasterisers run them in float or on vectors
// of floats, the conversions for tools in double (then the scene transformation is applied in
// double as well, so round trips stay at float precision).
class Camera
{
public:
    // fieldOfView: vertical, in degrees. The clipping planes are eye-space distances with
    // 0 < nearPlane < farPlane. sceneToEye: column-major 4x4.
    Camera(const QSize& viewPort, float fieldOfView, float nearPlane, float farPlane, const float* sceneToEye);

    // Pixels per eye-space unit at eye distance 1, for a view port of that height.
    static float focalLengthOf(float fieldOfView, int viewPortHeight);

    // The view port as given (possibly empty).
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    float getFocalLength() const { return focal; }
    float getCentreX() const { return centreX; }
    float getCentreY() const { return centreY; }
    float getNearPlane() const { return nearPlane; }
    float getFarPlane() const { return farPlane; }

    // Eye space -> view port, for an eye point at inverse eye distance 1 / t.
    template <class T>
    T pixelX(T eyeX, T inverseDistance) const
    {
        return centreX + focal * eyeX * inverseDistance;
    }
    template <class T>
    T pixelY(T eyeY, T inverseDistance) const
    {
        return centreY - focal * eyeY * inverseDistance;
    }
    template <class T>
    T depthAt(T inverseDistance) const
    {
        return depthScale - depthOffset * inverseDistance;
    }
    template <class T>
    T inverseDistanceAt(T depth) const
    {
        return (depthScale - depth) / depthOffset;
    }
    // The eye-space ray through a view port position, (rayX, rayY, -1).
    template <class T>
    T rayX(T x) const
    {
        return (x - centreX) / focal;
    }
    template <class T>
    T rayY(T y) const
    {
        return (centreY - y) / focal;
    }
    // The change of depth over a small step dt in eye distance, at inverse eye distance 1 / t.
    template <class T>
    T depthStep(T inverseDistance, T dt) const
    {
        return depthOffset * inverseDistance * inverseDistance * dt;
    }

    // Scene space <-> view port: the pixel (x, y) and depth (z) where a scene point shows, and the
    // scene point that shows at a pixel with that depth.
    Vector3D sceneToViewPort(const Vector3D& point) const;
    Vector3D viewPortToScene(const Vector2D& pixel, float depth) const;
    // Where the camera is, in scene space.
    Vector3D getEyeInScene() const;

    // Column-major scene -> eye matrix, as the scene gave it.
    const float* getSceneToEye() const { return sceneToEyeMatrix; }

private:
    int width, height;
    float focal, centreX, centreY;
    float nearPlane, farPlane;
    // depth = depthScale - depthOffset / t
    float depthScale, depthOffset;
    float sceneToEyeMatrix[16];
    AffineMap sceneToEye;
};
