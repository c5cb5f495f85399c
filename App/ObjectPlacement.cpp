#include "ObjectPlacement.h"

#include "MatrixUtility.h"
#include "Object.h"


void ObjectPlacement::placeAtSceneCentre(Object& object)
{
    Vector3D low, high;
    const bool hasBounds = object.getBoundingBox(low, high);
    MyDataTypes::TransformationMatrix16f m;
    if (hasBounds) {
        const Vector3D centre = (low + high) * 0.5f;
        const float diagonal = (high - low).getLength();
        const float scale = diagonal > 0.0f ? sceneSize / diagonal : 1.0f;
        MtrUnity4x4f(m);
        m[0] = m[5] = m[10] = scale;
        m[12] = -centre.x * scale;
        m[13] = -centre.y * scale;
        m[14] = -centre.z * scale;
    }
    object.setObjectTransformation(m);
}
