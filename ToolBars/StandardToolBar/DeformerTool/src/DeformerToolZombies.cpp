// Zombies from the window: "Show Zombies" and Z apply the box's state, and the box says exactly
// whether zombies are shown.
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

void DeformerTool::handleShowZombiesChanged()
{
    if (!configurationWidget)
        return;
    if (!configurationWidget->showZombiesCheckBox->isChecked()) {
        if (engine.getNofOriginals() == 0 && !engine.hasZombies())
            return;
        engine.removeZombies();
        emitZombieChange();
        StatusBar::getInstance()->showMessage(tr("Zombies hidden"), -1);
        return;
    }
    if (engine.getNofOriginals() == 0 || !recordsAreCurrent()) {
        // Nothing to show: the box must not claim otherwise.
        uncheckShowZombies();
        StatusBar::getInstance()->showMessage(
            tr("Zombies show the surface as it was when Dyn. Resampling was switched on: switch it on first"), -1);
        return;
    }
    showZombiesAfresh();
    if (engine.hasZombies())
        StatusBar::getInstance()->showMessage(
            tr("%1 zombies show the original samples on the deformed surface").arg(engine.getNofZombies()), -1);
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

void DeformerTool::dropZombies()
{
    if (engine.removeZombies())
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
