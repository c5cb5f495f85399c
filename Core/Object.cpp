/*
 * Names an object and computes its bounding box by a fresh scan over the surfels on each call.
 */
#include "Object.h"

#include <algorithm>

Object::Object(const QString& objectName) : name(objectName) {}

bool Object::getBoundingBox(Vector3D& low, Vector3D& high) const
{
    Vector3D min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
    for (const SurfelInterface& s : surfels) {
        const Vector3D& p = s.getPosition();
        if (!p.isFinite())
            continue;
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
    // The box is still inverted, so no finite position was met.
    if (min.x > max.x)
        return false;
    low = min;
    high = max;
    return true;
}
