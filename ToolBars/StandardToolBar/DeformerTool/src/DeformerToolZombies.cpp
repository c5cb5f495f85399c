// Zombies: the saved originals shown as extra surfels beside the deformed surface.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Object.h"
#include "Scene.h"
#include "SurfelCollection.h"

#include <QCheckBox>

namespace {

void showZombies(Scene* scene, SurfelCollection* collection, std::vector<DeformableSurfel>& records,
                 const Vector3D* positions, const QRgb* colors, unsigned int nOfOriginals)
{
    scene->setAllSurfelFlagsOn(SurfelInterface::ZOMBIE, false, false);
    for (SurfelInterface* s = collection->getFirstSurfel(); s; s = collection->getNextSurfel())
        if (!s->isFlagOn(SurfelInterface::SELECTED1))
            scene->setSurfelFlagOn(s, SurfelInterface::THIN, true, false);
    for (unsigned int i = 0; i < nOfOriginals; ++i) {
        SurfelInterface* zombie = collection->addSurfel(deformableSurfelAt(records, i).surfel, false);
        scene->setSurfelPosition(zombie, positions[i], false);
        scene->setSurfelDiffuseColor(zombie, colors[i], false);
        scene->setSurfelFlagOn(zombie, SurfelInterface::ZOMBIE, true, false);
        scene->setSurfelFlagOn(zombie, SurfelInterface::THIN, false, false);
    }
}

// Removes every surfel with the zombie flag and clears the thin flag on the rest. A set-up that
// ran while zombies existed made records of some; they stay as ordinary surfels, since removing
// them would leave records pointing at freed surfels.
void hideZombies(Scene* scene, SurfelCollection* collection, const std::vector<DeformableSurfel>& records,
                 unsigned int nOfRecords)
{
    for (unsigned int i = 0; i < nOfRecords; ++i)
        if (records[i].surfel->isFlagOn(SurfelInterface::ZOMBIE))
            scene->setSurfelFlagOn(records[i].surfel, SurfelInterface::ZOMBIE, false, false);

    SurfelInterface* s = collection->getFirstSurfel();
    while (s) {
        if (s->isFlagOn(SurfelInterface::ZOMBIE)) {
            collection->removeCurrentSurfel();
            s = collection->getCurrentSurfel();
        } else {
            scene->setSurfelFlagOn(s, SurfelInterface::THIN, false, false);
            s = collection->getNextSurfel();
        }
    }
}

} // namespace

void DeformerTool::handleShowZombiesChanged()
{
    if (nOfOriginals == 0 || !configurationWidget || !recordsAreCurrent())
        return;
    Scene* scene = Scene::getInstance();
    surfelCollection = scene->getActiveObject()->getSurfelCollection();
    if (configurationWidget->showZombiesCheckBox->isChecked())
        showZombies(scene, surfelCollection, *deformableSurfels, originalPositions, originalColors, nOfOriginals);
    else
        hideZombies(scene, surfelCollection, *deformableSurfels, nOfDeformableSurfels);
    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
}

// Zombies show originals that deselectTool frees, so they go with them; the box keeps its state.
void DeformerTool::removeZombies()
{
    if (nOfOriginals == 0 || !configurationWidget || !configurationWidget->showZombiesCheckBox->isChecked()
        || !recordsAreCurrent())
        return;
    Scene* scene = Scene::getInstance();
    hideZombies(scene, surfelCollection, *deformableSurfels, nOfDeformableSurfels);
    scene->emitObjectModifiedSignal(false);
    scene->emitRenderFrameSignal();
}
