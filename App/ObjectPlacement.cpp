/*
 * Computes object transformations that bring a new object to a common size and place, and finds
 * names not yet taken. placeBesideTheScene first runs placeAtSceneCentre and then corrects only
 * the x translation, using the scene-space boxes of the other objects. Elements 12 to 14 of a
 * matrix hold its translation.
 */
#include "ObjectPlacement.h"

#include "MatrixUtility.h"
#include "Object.h"
#include "Scene.h"

#include <algorithm>


void ObjectPlacement::placeAtSceneCentre(Object& object)
{
    Vector3D low, high;
    const bool hasBounds = object.getBoundingBox(low, high);
    MyDataTypes::TransformationMatrix16f m;
    if (hasBounds) {
        const Vector3D centre = (low + high) * 0.5f;
        const float diagonal = (high - low).getLength();
        // A single point has a diagonal of 0 and keeps scale 1 instead of dividing by it.
        const float scale = diagonal > 0.0f ? sceneSize / diagonal : 1.0f;
        MtrUnity4x4f(m);
        m[0] = m[5] = m[10] = scale;
        // The translation acts after the scaling, so the centre is scaled too: a box from (0, 0,
        // 0) to (3, 4, 0) has diagonal 5, scale 80 and translation (-120, -160, 0).
        m[12] = -centre.x * scale;
        m[13] = -centre.y * scale;
        m[14] = -centre.z * scale;
    }
    object.setObjectTransformation(m);
}

namespace {

// The scene-space box of an object's finite surfels; false when it has none.
bool sceneBoundsOf(const Object& object, Vector3D& low, Vector3D& high)
{
    Vector3D objectLow, objectHigh;
    if (!object.getBoundingBox(objectLow, objectHigh))
        return false;
    low = Vector3D(1e30f, 1e30f, 1e30f);
    high = Vector3D(-1e30f, -1e30f, -1e30f);
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick the high x, y and z: corner 5 is high x, low y, high z.
        const Vector3D c(corner & 1 ? objectHigh.x : objectLow.x, corner & 2 ? objectHigh.y : objectLow.y,
                         corner & 4 ? objectHigh.z : objectLow.z);
        Vector3D p;
        MtrMultVector3DHom(object.getObjectTransformation(), c, &p);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    return true;
}

} // namespace

void ObjectPlacement::placeBesideTheScene(Object& object)
{
    placeAtSceneCentre(object);
    const Scene* scene = Scene::getInstance();
    bool any = false;
    float right = -1e30f;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        Vector3D low, high;
        if (scene->getObject(i) != &object && sceneBoundsOf(*scene->getObject(i), low, high)) {
            right = std::max(right, high.x);
            any = true;
        }
    }
    Vector3D low, high;
    if (!any || !sceneBoundsOf(object, low, high))
        return;
    // A tenth of the scene size between them.
    MyDataTypes::TransformationMatrix16f m = object.getObjectTransformation();
    // With the others ending at x = 120 and this object starting at -150, it moves by 120 + 40 +
    // 150 = 310 and starts at 160.
    m[12] += right + 0.1f * sceneSize - low.x;
    object.setObjectTransformation(m);
}

QString ObjectPlacement::distinctName(const QString& name)
{
    const Scene* scene = Scene::getInstance();
    const auto taken = [scene](const QString& candidate) {
        for (unsigned int i = 0; i < scene->getNofObjects(); ++i)
            if (scene->getObject(i)->getName() == candidate)
                return true;
        return false;
    };
    // With "bar" and "bar (2)" taken, "bar" becomes "bar (3)". An object already in the scene
    // counts its own name as taken.
    QString candidate = name;
    for (int n = 2; taken(candidate); ++n)
        candidate = QString("%1 (%2)").arg(name).arg(n);
    return candidate;
}
