#pragma once

#include "Vector3D.h"

class Object;

// The camera of one frame as the rasterisers need it: the active scene transformation, the
// Transformer's field of view and clipping planes, and the frame's size, all in float and read
// once per frame. setObject switches to an object's transformation. The pixel and depth
// conventions are the Transformer's.
class RenderCamera
{
public:
    RenderCamera(int width, int height);

    void setObject(const Object* object);

    Vector3D toEye(const Vector3D& p) const
    {
        return Vector3D(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }
    Vector3D toEyeVector(const Vector3D& v) const
    {
        return Vector3D(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                        m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
    // Normals go through the inverse transpose, so they stay normal under non-uniform scaling.
    Vector3D toEyeNormal(const Vector3D& v) const
    {
        return Vector3D(normalMatrix[0] * v.x + normalMatrix[3] * v.y + normalMatrix[6] * v.z,
                        normalMatrix[1] * v.x + normalMatrix[4] * v.y + normalMatrix[7] * v.z,
                        normalMatrix[2] * v.x + normalMatrix[5] * v.y + normalMatrix[8] * v.z);
    }

    // The cosine between an object-space normal and the view axis, for the preview's speed: exact
    // for rotations and uniform scaling, a little dark under non-uniform scaling.
    float getHeadlightCosine(const Vector3D& n) const
    {
        return Vector3D::dotProduct(n, viewAxisInObject) / (normalStretch * n.getLength());
    }
    const Vector3D& getViewAxisInObject() const { return viewAxisInObject; }
    float getNormalStretch() const { return normalStretch; }

    // Column-major object -> eye matrix of the current object.
    const float* getObjectToEye() const { return m; }

    // The view port position of an eye point at eye distance t = -z.
    float pixelX(const Vector3D& eye, float t) const { return centreX + focal * eye.x / t; }
    float pixelY(const Vector3D& eye, float t) const { return centreY - focal * eye.y / t; }
    float depthAt(float t) const { return depthScale - depthOffset / t; }

    int width, height;
    float focal, centreX, centreY;
    // The largest stretch of the object's transformation: the eye-space length of an object-space
    // vector is at most axisScale times its length (exactly that for rotations and uniform scaling).
    float axisScale;
    float nearPlane, farPlane;
    // depth = depthScale - depthOffset / t
    float depthScale, depthOffset;

private:
    float m[16];
    float normalMatrix[9];
    // The eye's z axis as a normal sees it (a row of normalMatrix), and normalMatrix's largest stretch.
    Vector3D viewAxisInObject;
    float normalStretch;
};
