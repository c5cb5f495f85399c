#include "Scene.h"

#include <algorithm>

Scene* Scene::getInstance()
{
    static Scene* instance = new Scene();
    return instance;
}

// A collection that grows on request tells the views through the scene.
Scene::Scene()
{
    SurfelCollection::setAdditionListener([] { Scene::getInstance()->emitObjectModifiedSignal(true); });
}

Object* Scene::addObject(std::unique_ptr<Object> object)
{
    Object* added = object.get();
    if (!added)
        return nullptr;
    const int index = int(objects.size());
    if (added->getBaseSize() == 0) {
        const SurfelCollection* surfels = added->getSurfelCollection();
        added->setBaseSize(surfels->getNofSurfels() - surfels->getNofZombies());
    }
    insertObject(std::move(object), index);
    if (objectKeeper)
        objectKeeper->objectAdded(added, index);
    setActiveObject(added);
    return added;
}

void Scene::insertObject(std::unique_ptr<Object> object, int index)
{
    Object* inserted = object.get();
    index = std::clamp(index, 0, int(objects.size()));
    objects.insert(objects.begin() + index, std::move(object));
    inserted->getSurfelCollection()->setRecorded(true);
    ++flagRevision;
    emit objectAdded(inserted);
}

void Scene::removeObject(Object* object)
{
    const int index = indexOf(object);
    std::unique_ptr<Object> removed = takeObject(object);
    if (!removed)
        return;
    // The history keeps it when a step removed it, so that undo brings it back; otherwise it goes,
    // after everyone has let go of it.
    if (objectKeeper)
        removed = objectKeeper->objectRemoved(std::move(removed), index);
}

void Scene::removeAllObjects()
{
    while (!objects.empty())
        removeObject(objects.back().get());
}

std::unique_ptr<Object> Scene::takeObject(Object* object)
{
    const int index = indexOf(object);
    if (index < 0)
        return nullptr;
    // Take it out first, so that whoever reacts to the signals no longer finds it in the scene.
    std::unique_ptr<Object> removed = std::move(objects[index]);
    objects.erase(objects.begin() + index);
    removed->getSurfelCollection()->setRecorded(false);
    if (activeObject == object)
        setActiveObject(objects.empty() ? nullptr : objects.back().get());
    ++flagRevision;
    emit objectRemoved(object);
    emit renderFrame();
    return removed;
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

// The edit history saves what a change will overwrite, for the collection that holds the surfel:
// nearly always the active object's.
void Scene::willChange(const SurfelInterface* surfel)
{
    if (activeObject && activeObject->getSurfelCollection()->owns(surfel)) {
        activeObject->getSurfelCollection()->willChange(surfel);
        return;
    }
    for (const std::unique_ptr<Object>& object : objects)
        if (object->getSurfelCollection()->owns(surfel)) {
            object->getSurfelCollection()->willChange(surfel);
            return;
        }
}

// Zombie and thin flags are the display: the history does not keep them.
void Scene::setSurfelFlagOn(SurfelInterface* surfel, std::uint32_t flag, bool on, bool notify)
{
    if (flag & ~SurfelInterface::displayFlags)
        willChange(surfel);
    surfel->setFlagOn(flag, on);
    ++flagRevision;
    if (notify)
        emitObjectModifiedSignal(false);
}

void Scene::setAllSurfelFlagsOn(std::uint32_t flag, bool on, bool notify)
{
    if (!activeObject)
        return;
    SurfelCollection* collection = activeObject->getSurfelCollection();
    if (flag & ~SurfelInterface::displayFlags)
        collection->willChangeAll();
    collection->forEachSurfel([&](SurfelInterface& s) { s.setFlagOn(flag, on); });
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
