#include "ObjectPlacement.h"

#include "MatrixUtility.h"
#include "Object.h"

#include <algorithm>

void ObjectPlacement::placeAtSceneCentre(Object& object)
{
    Vector3D low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (const SurfelInterface& s : *object.getSurfelCollection()) {
        const Vector3D& p = s.getPosition();
        if (!p.isFinite())
            continue;
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    MyDataTypes::TransformationMatrix16f m;
    if (low.x <= high.x) {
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
