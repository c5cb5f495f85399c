#pragma once

#include "Vector3D.h"

class Object;

// Which object a point of the scene belongs to: the visible object with a surfel nearest to it.
// The point comes from the depth under a pixel, which is rounded, so the test asks for the nearest
// object rather than for one closer than some distance. With a single visible object nothing is
// measured.
class ObjectPicker
{
public:
    // Null when no visible object has a surfel at a finite position.
    static Object* getObjectAt(const Vector3D& scenePoint);
};
