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
// The orthographic projection casts parallel rays along -z instead: an eye point (x, y, z) shows at
// (cx + s x, cy - s y), with s = focal / d the scale the perspective projection has at the eye
// distance d it is given (getOrthographicScale), and depth is (t - n) / (f - n), affine in t and so
// in the pixel across any plane. The eye then only marks where distances count from: the near
// plane may lie behind it.
//
// The formulas are templates on the number type: the rasterisers run them in float or on vectors
// of floats, the conversions for tools in double (then the scene transformation is applied in
// double as well, so round trips stay at float precision).
class Camera
{
public:
    enum class Projection { perspective, orthographic };

    // fieldOfView: vertical, in degrees. The clipping planes are eye-space distances with
    // 0 < nearPlane < farPlane (nearPlane < farPlane when orthographic). sceneToEye: column-major
    // 4x4. orthographicDistance: the positive eye distance whose perspective scale the
    // orthographic projection shows everything at.
    Camera(const QSize& viewPort, float fieldOfView, float nearPlane, float farPlane, const float* sceneToEye,
           Projection projection = Projection::perspective, float orthographicDistance = 1.0f);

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
    Projection getProjection() const { return projection; }
    bool isOrthographic() const { return projection == Projection::orthographic; }
    // Pixels per eye-space unit of the orthographic projection, at every distance.
    float getOrthographicScale() const { return orthographicScale; }
    // The length in eye-space units that one pixel spans at eye distance t.
    float getUnitsPerPixelAt(float t) const { return isOrthographic() ? 1.0f / orthographicScale : t / focal; }

    // Perspective: eye space -> view port, for an eye point at inverse eye distance 1 / t.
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

    // Orthographic: eye space -> view port, for an eye point at eye distance t.
    template <class T>
    T orthographicPixelX(T eyeX) const
    {
        return centreX + orthographicScale * eyeX;
    }
    template <class T>
    T orthographicPixelY(T eyeY) const
    {
        return centreY - orthographicScale * eyeY;
    }
    template <class T>
    T orthographicDepthAt(T t) const
    {
        return (t - nearPlane) * inverseDepthRange;
    }
    template <class T>
    T orthographicDistanceAt(T depth) const
    {
        return nearPlane + depth * (farPlane - nearPlane);
    }
    // The eye-space x and y that a view port position shows at every distance.
    template <class T>
    T orthographicEyeX(T x) const
    {
        return (x - centreX) / orthographicScale;
    }
    template <class T>
    T orthographicEyeY(T y) const
    {
        return (centreY - y) / orthographicScale;
    }
    // The change of depth over a step dt in eye distance, the same at every distance.
    template <class T>
    T orthographicDepthStep(T dt) const
    {
        return inverseDepthRange * dt;
    }

    // Scene space <-> view port, in either projection: the pixel (x, y) and depth (z) where a scene
    // point shows, and the scene point that shows at a pixel with that depth.
    Vector3D sceneToViewPort(const Vector3D& point) const;
    Vector3D viewPortToScene(const Vector2D& pixel, float depth) const;
    // Where the camera is, in scene space (orthographic: where eye distances count from).
    Vector3D getEyeInScene() const;
    // A direction, not of unit length, from a scene point towards the viewer: to the eye, or
    // against the orthographic view's rays.
    Vector3D towardsViewer(const Vector3D& scenePoint) const;

    // Column-major scene -> eye matrix, as the scene gave it.
    const float* getSceneToEye() const { return sceneToEyeMatrix; }

private:
    int width, height;
    float focal, centreX, centreY;
    float nearPlane, farPlane;
    // depth = depthScale - depthOffset / t
    float depthScale, depthOffset;
    Projection projection;
    float orthographicScale;
    // 1 / (f - n): orthographic depth = (t - n) / (f - n)
    float inverseDepthRange;
    float sceneToEyeMatrix[16];
    AffineMap sceneToEye;
};
