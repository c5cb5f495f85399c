#pragma once

#include "Camera.h"
#include "Vector3D.h"

class Object;

// The camera of one frame as the rasterisers need it: the Camera (projection and depth), plus the
// transformation of the object being drawn into eye space, in float and read once per object.
// setObject switches to an object's transformation (null: the scene's alone).
class RenderCamera : public Camera
{
public:
    explicit RenderCamera(const Camera& camera);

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

    // The eye's z axis as an object-space normal sees it, and the largest stretch of the normal
    // matrix: their quotient gives the preview's headlight cosine without transforming normals.
    const Vector3D& getViewAxisInObject() const { return viewAxisInObject; }
    // The same for the light: the view axis under a headlight, the fixed light's direction else.
    const Vector3D& getLightAxisInObject() const { return lightAxisInObject; }
    // Whether the light is fixed in the scene rather than at the eye, and towards where it is.
    bool hasFixedLight() const { return fixedLight; }
    const Vector3D& getFixedLightInEye() const { return fixedLightInEye; }
    float getNormalStretch() const { return normalStretch; }
    // The largest stretch of the object's transformation: the eye-space length of an object-space
    // vector is at most this times its length (exactly that for rotations and uniform scaling).
    float getAxisScale() const { return axisScale; }

    // Column-major object -> eye matrix of the current object, and its normal matrix (3 x 3).
    const float* getObjectToEye() const { return m; }
    const float* getNormalMatrix() const { return normalMatrix; }

private:
    float m[16];
    float normalMatrix[9];
    Vector3D viewAxisInObject;
    Vector3D lightAxisInObject;
    bool fixedLight;
    Vector3D fixedLightInEye;
    float normalStretch;
    float axisScale;
};
