#include "Scene.h"

#include <algorithm>

Scene* Scene::getInstance()
{
    static Scene* instance = new Scene();
    return instance;
}

Object* Scene::addObject(std::unique_ptr<Object> object)
{
    Object* added = object.get();
    if (!added)
        return nullptr;
    objects.push_back(std::move(object));
    emit objectAdded(added);
    setActiveObject(added);
    return added;
}

void Scene::removeObject(Object* object)
{
    const int index = indexOf(object);
    if (index < 0)
        return;
    // Take it out first, so that whoever reacts to the signals no longer finds it in the scene,
    // and delete it last, after everyone has let go of it.
    std::unique_ptr<Object> removed = std::move(objects[index]);
    objects.erase(objects.begin() + index);
    if (activeObject == object)
        setActiveObject(objects.empty() ? nullptr : objects.back().get());
    ++flagRevision;
    emit objectRemoved(object);
    emit renderFrame();
}

void Scene::removeAllObjects()
{
    while (!objects.empty())
        removeObject(objects.back().get());
}

void Scene::setActiveObject(Object* object)
{
    if (object && indexOf(object) < 0)
        return;
    if (object == activeObject)
        return;
    activeObject = object;
    ++flagRevision;
    emit activeObjectChanged();
    emit renderFrame();
}

Object* Scene::getObject(unsigned int index) const
{
    return index < objects.size() ? objects[index].get() : nullptr;
}

int Scene::indexOf(const Object* object) const
{
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == object)
            return static_cast<int>(i);
    return -1;
}

void Scene::setSurfelFlagOn(SurfelInterface* surfel, std::uint32_t flag, bool on, bool notify)
{
    surfel->setFlagOn(flag, on);
    ++flagRevision;
    if (notify)
        emitObjectModifiedSignal(false);
}

void Scene::setAllSurfelFlagsOn(std::uint32_t flag, bool on, bool notify)
{
    if (!activeObject)
        return;
    activeObject->getSurfelCollection()->forEachSurfel([&](SurfelInterface& s) { s.setFlagOn(flag, on); });
    ++flagRevision;
    if (notify)
        emitObjectModifiedSignal(false);
}

void Scene::emitObjectModifiedSignal(bool geometryChanged)
{
    ++flagRevision;
    if (activeObject)
        activeObject->setModified(true);
    emit objectModified(geometryChanged);
}

void Scene::emitRenderFrameSignal()
{
    emit renderFrame();
}

void Scene::setTransformationMatrix(const MyDataTypes::TransformationMatrix16f& matrix)
{
    sceneTransformation = matrix;
    emit sceneMoved(sceneTransformation);
}
