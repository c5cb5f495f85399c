#include "Transformer.h"

// Placeholder until the camera is written.
Transformer* Transformer::getSceneTransformer()
{
    static Transformer* instance = new Transformer();
    return instance;
}
Vector3D Transformer::viewPortToScene(const Vector2D&, float) const { return Vector3D(); }
Vector2D Transformer::sceneToViewPort(const Vector3D&) const { return Vector2D(); }
Vector3D Transformer::sceneToViewPortWithDepth(const Vector3D&) const { return Vector3D(); }
Vector3D Transformer::sceneToObject(const Vector3D& p) const { return p; }
Vector3D Transformer::objectToScene(const Vector3D& p) const { return p; }
Vector3D Transformer::sceneToObjectVector(const Vector3D& v) const { return v; }
Vector3D Transformer::objectToSceneVector(const Vector3D& v) const { return v; }
void Transformer::setClippingPlanes(float n, float f)
{
    nearPlane = n;
    farPlane = f;
}
void Transformer::getProjectionMatrix(float*) const {}
void Transformer::getObjectToEyeMatrix(const Object*, float*) const {}
