// The deformation set-up as the window shows it: progress and messages in the status bar, Esc.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "LongOperation.h"
#include "Scene.h"
#include "SetUpMessage.h"
#include "StatusBar.h"

#include <QSpinBox>

bool DeformerTool::initializeDeformation()
{
    Object* object = Scene::getInstance()->getActiveObject();
    if (!object)
        return true;
    // Zombies are no part of the model: none may become a record.
    dropZombies();
    axesVisible = false;
    cursorVisible = false;

    LongOperation settingUp(QStringLiteral("Initializing deformation..."));
    StatusBar* statusBar = StatusBar::getInstance();
    // The set-up's progress shows every value it reaches, repeats included (report() alone passes
    // over a value equal to the last).
    const DeformerEngine::Progress progress = [&](std::uint64_t percent, std::uint64_t) {
        statusBar->setProgress(int(percent), true);
        return settingUp.report(percent, 100);
    };
    DeformerEngine::SetUpResult result = DeformerEngine::SetUpResult::stopped;
    const unsigned int neighbours = unsigned(std::max(configurationWidget->numScaleNeighborsSpinBox->value(), 1));
    if (!refuseOnOutOfMemory(tr("Not enough memory to set up the deformation"),
                             [&] { result = engine.setUp(object, neighbours, progress); })) {
        releaseDeformableSurfels();
        return false;
    }
    if (const char* failure = setUpFailureMessage(result)) {
        statusBar->showMessage(QString::fromLatin1(failure), -1);
        return false;
    }
    if (result == DeformerEngine::SetUpResult::stopped) {
        statusBar->showMessage(tr("Set-up stopped: the deformation is not set up"), -1);
        return false;
    }

    handleDynamicResamplingToggled(dynamicResamplingEnabled);
    statusBar->setProgress(100, true);
    statusBar->showMessage(QString(), -1);
    return true;
}

void DeformerTool::releaseDeformableSurfels()
{
    releaseOriginals();
    engine.releaseRecords();
}

bool DeformerTool::recordsAreCurrent() const
{
    const Object* active = Scene::getInstance()->getActiveObject();
    return active && engine.isSetUpOn(active->getSurfelCollection());
}
