#include "SceneNavigator.h"

#include "Configuration.h"
#include "MatrixUtility.h"
#include "Scene.h"
#include "TrackBall.h"
#include "Transformer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float degreesToRadians = 0.017453292f;

Scene* scene()
{
    return Scene::getInstance();
}

// The eye-space point about which the scene turns: the active object's centre.
Vector3D eyeSpaceCentre()
{
    Vector3D centre;
    float radius;
    SceneNavigator::getActiveObjectSphere(centre, radius);
    Vector3D eye;
    MtrMultVector3DHom(scene()->getTransformationMatrix(), centre, &eye);
    return eye;
}

// The pivot's distance in front of the camera after m, kept positive.
float pivotDistance(const float* m)
{
    Vector3D centre;
    float radius;
    SceneNavigator::getActiveObjectSphere(centre, radius);
    Vector3D eye;
    MtrMultVector3DHom(m, centre, &eye);
    return std::max(-eye.z, 1e-3f * radius);
}

// Near and far planes around the active object as it lies in front of the camera after m, so that
// zooming never clips it away. An orthographic view may keep a near plane behind the eye.
void fitClippingPlanes(const float* m)
{
    Vector3D centre;
    float radius;
    SceneNavigator::getActiveObjectSphere(centre, radius);
    const float distance = pivotDistance(m);
    Transformer* transformer = Transformer::getSceneTransformer();
    if (transformer->isOrthographic()) {
        transformer->setClippingPlanes(distance - 2.0f * radius, distance + 4.0f * radius);
        return;
    }
    const float nearPlane = std::max(distance - 2.0f * radius, std::max(distance * 0.01f, 1e-4f * radius));
    transformer->setClippingPlanes(nearPlane, std::max(distance + 4.0f * radius, nearPlane * 2.0f));
}

// Moves the scene to m. The orthographic scale follows the pivot's distance as the perspective
// one would: zooming works in both projections, and turning or panning leaves the scale alone.
void moveSceneTo(const MyDataTypes::TransformationMatrix16f& m)
{
    Transformer* transformer = Transformer::getSceneTransformer();
    const float before = pivotDistance(scene()->getTransformationMatrix()), after = pivotDistance(m);
    transformer->setOrthographicDistance(transformer->getOrthographicDistance() * (after / before));
    fitClippingPlanes(m);
    scene()->setTransformationMatrix(m);
}

// Moves the scene to a framing view m, with the orthographic scale that of the pivot's distance.
void frameSceneAt(const MyDataTypes::TransformationMatrix16f& m)
{
    Transformer::getSceneTransformer()->setOrthographicDistance(pivotDistance(m));
    fitClippingPlanes(m);
    scene()->setTransformationMatrix(m);
}

// Applies an eye-space transformation after the current scene transformation.
void applyInEyeSpace(const float* eyeTransformation)
{
    MyDataTypes::TransformationMatrix16f m = scene()->getTransformationMatrix();
    MtrMult4x4f(eyeTransformation, m, m);
    moveSceneTo(m);
}

// The eye-space distance at which a sphere of radius fills the smaller side of the view.
float fittingDistance(float radius)
{
    const float halfAngle = 0.5f * Transformer::getSceneTransformer()->getFieldOfView() * degreesToRadians;
    const QSize size = Configuration::getInstance()->getViewPortSize();
    const float aspect = size.height() > 0 ? float(size.width()) / float(size.height()) : 1.0f;
    // In a view taller than wide the horizontal angle is the tighter one. A half angle of 30
    // degrees at aspect 0.5 becomes about 16.1 degrees, which raises the distance from 2.2 to
    // about 3.97 radii.
    const float halfAngleSmaller = aspect < 1.0f ? std::atan(std::tan(halfAngle) * aspect) : halfAngle;
    // Sine rather than tangent, because the view's edge rays touch the sphere at its side, not at
    // its centre's depth; 1.1 leaves a margin.
    return 1.1f * radius / std::sin(halfAngleSmaller);
}

void placeInFront(MyDataTypes::TransformationMatrix16f& m)
{
    Vector3D centre;
    float radius;
    SceneNavigator::getActiveObjectSphere(centre, radius);
    // Keep the rotation; choose the translation that puts the centre on the view axis.
    Vector3D rotatedCentre;
    MtrMultVector3D(m, centre, &rotatedCentre);
    const float distance = fittingDistance(radius);
    m[12] = -rotatedCentre.x;
    m[13] = -rotatedCentre.y;
    m[14] = -rotatedCentre.z - distance;
}

// Rows: the scene directions of the eye's x (right), y (up) and z (towards the viewer).
struct ViewAxes
{
    Vector3D right, up, towardsViewer;
};

ViewAxes axesOf(SceneNavigator::StandardView view)
{
    using View = SceneNavigator::StandardView;
    const Vector3D x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    switch (view) {
    case View::front:
        return {x, y, z};
    case View::back:
        return {-x, y, -z};
    case View::right:
        return {-z, y, x};
    case View::left:
        return {z, y, -x};
    case View::top:
        return {x, -z, y};
    case View::bottom:
        return {x, z, -y};
    }
    return {x, y, z};
}

} // namespace

void SceneNavigator::getActiveObjectSphere(Vector3D& centre, float& radius)
{
    // Navigation asks on every mouse move; the bounds change only with the surfels.
    struct Cache
    {
        const Object* object = nullptr;
        std::uint64_t collectionRevision = 0, flagRevision = 0;
        MyDataTypes::TransformationMatrix16f placement;
        Vector3D centre;
        float radius = 1.0f;
    };
    static Cache cache;
    // This unit sphere at the origin remains the answer when there is no active object, no surfel
    // or no bounding box.
    centre = Vector3D(0, 0, 0);
    radius = 1.0f;
    Object* object = scene()->getActiveObject();
    if (!object || object->getSurfelCollection()->isEmpty())
        return;
    // The flag revision also moves when an object enters or leaves the scene, so a new object at a
    // deleted one's address cannot match the old entry.
    if (cache.object == object && cache.collectionRevision == object->getSurfelCollection()->getRevision() &&
        cache.flagRevision == scene()->getFlagRevision() && cache.placement == object->getObjectTransformation()) {
        centre = cache.centre;
        radius = cache.radius;
        return;
    }
    Vector3D low, high;
    if (!object->getBoundingBox(low, high))
        return;
    Vector3D objectCentre = (low + high) * 0.5f;
    const Vector3D corner = high;
    Vector3D sceneCentre, sceneCorner;
    MtrMultVector3DHom(object->getObjectTransformation(), objectCentre, &sceneCentre);
    MtrMultVector3DHom(object->getObjectTransformation(), corner, &sceneCorner);
    centre = sceneCentre;
    // Measured after the object's placement, so its scaling counts. An unscaled box from (0, 0, 0)
    // to (2, 2, 2) gives about 1.73; the floor keeps a box shrunk to a point from giving a zero
    // radius.
    radius = std::max((sceneCorner - sceneCentre).getLength(), 1e-6f);
    cache = Cache{object, object->getSurfelCollection()->getRevision(), scene()->getFlagRevision(),
                  object->getObjectTransformation(), centre, radius};
}

void SceneNavigator::rotateAboutAxis(const Vector3D& axis, float degrees)
{
    const Vector3D c = eyeSpaceCentre();
    float toOrigin[16], rotation[16], back[16], m[16];
    MtrCreateTranslation4x4f(-c.x, -c.y, -c.z, toOrigin);
    MtrCreateRotation4x4fc(degrees * degreesToRadians, axis.x, axis.y, axis.z, rotation);
    MtrCreateTranslation4x4f(c.x, c.y, c.z, back);
    // The rightmost factor acts first: centre to the origin, turn, then back, which leaves the
    // centre where it was on screen.
    MtrMult4x4f(rotation, toOrigin, m);
    MtrMult4x4f(back, m, m);
    applyInEyeSpace(m);
}

void SceneNavigator::rotate(int x0, int y0, int x1, int y1)
{
    const QSize size = Configuration::getInstance()->getViewPortSize();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // Maps pixels to [-1, 1]: in a view 800 wide, x = 0, 400 and 800 give -1, 0 and 1. Rows are
    // not flipped, so the top gives -1.
    const float in[4] = {2.0f * x0 / size.width() - 1.0f, 2.0f * y0 / size.height() - 1.0f,
                         2.0f * x1 / size.width() - 1.0f, 2.0f * y1 / size.height() - 1.0f};
    float out[4];
    if (!TrackBall::calculateRotationMatrix(in, out))
        return;
    rotateAboutAxis(Vector3D(out[1], out[2], out[3]), out[0]);
}

void SceneNavigator::zoom(int dy)
{
    const Vector3D c = eyeSpaceCentre();
    const float distance = std::max(std::fabs(c.z), 1e-3f);
    float m[16];
    // The step is 0.5% of the distance per pixel, so zooming slows near the object. At distance 4,
    // dy = 10 pushes the scene 0.2 further away.
    MtrCreateTranslation4x4f(0, 0, -distance * 0.005f * float(dy), m);
    applyInEyeSpace(m);
}

void SceneNavigator::pan(int dx, int dy)
{
    const QSize size = Configuration::getInstance()->getViewPortSize();
    if (size.height() <= 0)
        return;
    const Vector3D c = eyeSpaceCentre();
    const float distance = std::max(std::fabs(c.z), 1e-3f);
    const float unitsPerPixel = Transformer::getSceneTransformer()->getCamera(size).getUnitsPerPixelAt(distance);
    float m[16];
    MtrCreateTranslation4x4f(float(dx) * unitsPerPixel, -float(dy) * unitsPerPixel, 0, m);
    applyInEyeSpace(m);
}

void SceneNavigator::fitView()
{
    MyDataTypes::TransformationMatrix16f m = scene()->getTransformationMatrix();
    placeInFront(m);
    frameSceneAt(m);
}

void SceneNavigator::setView(const MyDataTypes::TransformationMatrix16f& matrix)
{
    moveSceneTo(matrix);
}

void SceneNavigator::resetView()
{
    MyDataTypes::TransformationMatrix16f m;
    placeInFront(m);
    frameSceneAt(m);
}

void SceneNavigator::showStandardView(StandardView view)
{
    const ViewAxes axes = axesOf(view);
    MyDataTypes::TransformationMatrix16f m;
    const Vector3D* rows[3] = {&axes.right, &axes.up, &axes.towardsViewer};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[4 * column + row] = (*rows[row])[column];
    placeInFront(m);
    frameSceneAt(m);
}

void SceneNavigator::setOrthographic(bool on)
{
    Transformer* transformer = Transformer::getSceneTransformer();
    MyDataTypes::TransformationMatrix16f m = scene()->getTransformationMatrix();
    if (on) {
        transformer->setOrthographicDistance(pivotDistance(m));
    } else if (transformer->isOrthographic()) {
        // Back in perspective the pivot shows at the scale the orthographic view had: the scene
        // moves along the view axis to the orthographic distance.
        m[14] -= transformer->getOrthographicDistance() - pivotDistance(m);
    }
    transformer->setOrthographic(on);
    fitClippingPlanes(m);
    scene()->setTransformationMatrix(m);
}

bool SceneNavigator::isOrthographic()
{
    return Transformer::getSceneTransformer()->isOrthographic();
}
