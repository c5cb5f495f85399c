// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "ObjectPicker.h"

#include "AffineMap.h"
#include "Object.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The squared distance from point (in object space) to the nearest surfel of collection, zombies
// included: they are drawn as the object's too.
float squaredDistanceToNearest(const SurfelCollection& collection, const Vector3D& point)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, collection.getNofChunks(), 1), std::numeric_limits<float>::infinity(),
        [&](const tbb::blocked_range<std::size_t>& range, float nearest) {
            for (std::size_t c = range.begin(); c != range.end(); ++c) {
                const SurfelCollection::Chunk chunk = collection.getChunk(c);
                for (std::uint32_t i = 0; i < chunk.size; ++i)
                    if (chunk.live[i])
                        nearest = std::min(nearest, (chunk.surfels[i].getPosition() - point).getSquaredLength());
            }
            return nearest;
        },
        [](float a, float b) { return std::min(a, b); });
}

} // namespace

Object* ObjectPicker::getObjectAt(const Vector3D& scenePoint)
{
    const Scene* scene = Scene::getInstance();
    std::vector<Object*> visible;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i)
        if (scene->getObject(i)->isVisible() && !scene->getObject(i)->getSurfelCollection()->isEmpty())
            visible.push_back(scene->getObject(i));
    if (visible.size() <= 1)
        return visible.empty() ? nullptr : visible.front();
    Object* nearestObject = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    for (Object* object : visible) {
        // Distances compared in scene units: objects may be scaled differently.
        const AffineMap toScene(object->getObjectTransformation());
        const Vector3D point = toScene.inverse().point(scenePoint);
        const float squared = squaredDistanceToNearest(*object->getSurfelCollection(), point);
        if (!(squared < std::numeric_limits<float>::infinity()))
            continue;
        const Vector3D nearestOffset = toScene.vector(Vector3D(std::sqrt(squared), 0.0f, 0.0f));
        const float distance = nearestOffset.getLength();
        if (distance < nearest) {
            nearest = distance;
            nearestObject = object;
        }
    }
    return nearestObject;
}
