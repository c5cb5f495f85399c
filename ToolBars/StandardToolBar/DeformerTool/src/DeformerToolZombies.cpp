// Zombies from the window: "Show Zombies" and Z apply the box's state; whatever ends the zombies
// without the user unchecks it.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Scene.h"
#include "StatusBar.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace {

void emitZombieChange()
{
    Scene::getInstance()->emitObjectModifiedSignal(false);
    Scene::getInstance()->emitRenderFrameSignal();
}

} // namespace

// Without originals there is nothing to show or hide: the box keeps its state, and Z applies it
// once there are originals.
void DeformerTool::handleShowZombiesChanged()
{
    if (!configurationWidget || engine.getNofOriginals() == 0 || !recordsAreCurrent())
        return;
    if (!configurationWidget->showZombiesCheckBox->isChecked()) {
        engine.removeZombies();
        emitZombieChange();
        return;
    }
    showZombiesAfresh();
}

// Replaces the zombies shown so far by one per original; the box unchecks when memory is short.
void DeformerTool::showZombiesAfresh()
{
    if (!engine.showZombies()) {
        uncheckShowZombies();
        StatusBar::getInstance()->showMessage(tr("Not enough memory to show the zombies"), -1);
    }
    emitZombieChange();
}

// The box says the zombies it showed are gone; a box ticked while there was nothing to show stays
// as it is, for Z to apply later.
void DeformerTool::dropZombies()
{
    if (!engine.removeZombies())
        return;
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
