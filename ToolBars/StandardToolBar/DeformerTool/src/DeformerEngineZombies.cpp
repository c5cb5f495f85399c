// Zombies: the saved originals shown as extra surfels beside the deformed surface. They are a
// display, never part of the model: the engine remembers each zombie it added and removes exactly
// those, before anything else could take them for ordinary surfels.
#include "DeformerEngine.h"

#include "Object.h"
#include "Scene.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {

bool collectionIsInScene(const SurfelCollection* collection)
{
    const Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i)
        if (scene->getObject(i)->getSurfelCollection() == collection)
            return true;
    return false;
}

} // namespace

bool DeformerEngine::showZombies()
{
    removeZombies();
    if (!deformableSurfels || nOfOriginals == 0)
        return true;
    Scene* scene = Scene::getInstance();
    for (SurfelInterface* s = surfelCollection->getFirstSurfel(); s; s = surfelCollection->getNextSurfel())
        if (!s->isFlagOn(SurfelInterface::SELECTED1))
            scene->setSurfelFlagOn(s, SurfelInterface::THIN, true, false);
    zombieCollection = surfelCollection;
    try {
        zombies.reserve(nOfOriginals);
        // Each zombie arrives whole, already marked: the editor's history then knows it for a
        // display at once and keeps it out of every step.
        for (unsigned int i = 0; i < nOfOriginals; ++i) {
            SurfelInterface zombie = *deformableSurfelAt(*deformableSurfels, i).surfel;
            zombie.setPosition(originalPositions[i]);
            zombie.setDiffuseColor(originalColors[i]);
            zombie.setFlags((zombie.getFlags() | SurfelInterface::ZOMBIE) & ~SurfelInterface::THIN);
            zombies.push_back(surfelCollection->addSurfel(zombie, false));
        }
    } catch (const std::bad_alloc&) {
        // The collection's surfels took the memory; the model goes back to what it was.
        removeZombies();
        return false;
    }
    return true;
}

// Zombies of an object that has left the scene went with it.
bool DeformerEngine::removeZombies()
{
    SurfelCollection* collection = zombieCollection;
    const bool hadZombies = !zombies.empty();
    std::vector<SurfelInterface*> ours;
    ours.swap(zombies);
    zombieCollection = nullptr;
    if (!collection || !collectionIsInScene(collection))
        return hadZombies;
    // Sorted in place, so that removing needs no memory of its own.
    std::sort(ours.begin(), ours.end(), std::less<SurfelInterface*>());
    Scene* scene = Scene::getInstance();
    // Only surfels still in the collection are looked at, so a zombie removed by someone else is
    // never touched.
    SurfelInterface* s = collection->getFirstSurfel();
    while (s) {
        if (s->isFlagOn(SurfelInterface::ZOMBIE) && std::binary_search(ours.begin(), ours.end(), s, std::less<SurfelInterface*>())) {
            collection->removeCurrentSurfel();
            s = collection->getCurrentSurfel();
        } else {
            scene->setSurfelFlagOn(s, SurfelInterface::THIN, false, false);
            s = collection->getNextSurfel();
        }
    }
    return hadZombies;
}
