// Zombies: the saved originals shown as extra surfels beside the deformed surface. They are the
// tool's display, never part of the model: the tool remembers each zombie it added and removes
// exactly those, before anything else could take them for ordinary surfels.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Object.h"
#include "Scene.h"
#include "StatusBar.h"
#include "SurfelCollection.h"

#include <QCheckBox>
#include <QSignalBlocker>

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

void emitZombieChange()
{
    Scene::getInstance()->emitObjectModifiedSignal(false);
    Scene::getInstance()->emitRenderFrameSignal();
}

} // namespace

void DeformerTool::handleShowZombiesChanged()
{
    if (!configurationWidget)
        return;
    if (!configurationWidget->showZombiesCheckBox->isChecked()) {
        if (nOfOriginals == 0 && zombies.empty())
            return;
        removeZombies();
        emitZombieChange();
        StatusBar::getInstance()->showMessage(tr("Zombies hidden"), -1);
        return;
    }
    if (nOfOriginals == 0 || !recordsAreCurrent()) {
        // Nothing to show: the box must not claim otherwise.
        uncheckShowZombies();
        StatusBar::getInstance()->showMessage(
            tr("Zombies show the surface as it was when Dyn. Resampling was switched on: switch it on first"), -1);
        return;
    }
    showZombies();
    emitZombieChange();
    if (!zombies.empty())
        StatusBar::getInstance()->showMessage(
            tr("%1 zombies show the original samples on the deformed surface").arg(zombies.size()), -1);
}

// Replaces the zombies shown so far by one per original, at the original's position and in its
// colour; every other surfel outside the fixed part is drawn thin beside them.
void DeformerTool::showZombies()
{
    removeZombies();
    Scene* scene = Scene::getInstance();
    surfelCollection = scene->getActiveObject()->getSurfelCollection();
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
        dropZombies();
        StatusBar::getInstance()->showMessage(tr("Not enough memory to show the zombies"), -1);
    }
}

// Removes the zombies this tool added and clears the thin flag everywhere. Zombies of an object
// that has left the scene went with it. True when there were zombies.
bool DeformerTool::removeZombies()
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

// For everything that ends the zombies' display without the user unchecking it (leaving the tool,
// another active object, the originals dropped): the box follows.
void DeformerTool::dropZombies()
{
    if (removeZombies())
        emitZombieChange();
    uncheckShowZombies();
}

void DeformerTool::uncheckShowZombies()
{
    if (!configurationWidget)
        return;
    const QSignalBlocker blocker(configurationWidget->showZombiesCheckBox);
    configurationWidget->showZombiesCheckBox->setChecked(false);
}
