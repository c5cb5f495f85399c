// Keyboard commands: Ctrl+Z restores the set-up geometry; F, I, P, R and Z start fairing and
// colour interpolation, flip the preview and resampling switches and refresh the zombies.
#include "DeformerTool.h"

#include "ButtonState.h"
#include "DeformerConfigurationWidget.h"
#include "EditHistory.h"
#include "Scene.h"

#include <QCheckBox>
#include <QKeyEvent>

void DeformerTool::handleKeyPressEvent(QKeyEvent* event)
{
    ToolInterface::handleKeyPressEvent(event);
    if (buttonStateOf(event) == ButtonState::ControlButton && event->key() == Qt::Key_Z) {
        restoreDeformableSurfels();
        return;
    }
    switch (event->key()) {
    case Qt::Key_F:
        handleFairing();
        break;
    case Qt::Key_I:
        handleInterpolation();
        break;
    case Qt::Key_P:
        if (configurationWidget)
            configurationWidget->previewRendererCheckBox->setChecked(!previewRendererEnabled);
        break;
    case Qt::Key_R:
        if (configurationWidget)
            configurationWidget->dynamicResamplingCheckBox->setChecked(!dynamicResamplingEnabled);
        break;
    case Qt::Key_Z:
        handleShowZombiesChanged();
        break;
    default:
        break;
    }
}

bool DeformerTool::takesKey(int key, int) const
{
    return key == Qt::Key_F || key == Qt::Key_I || key == Qt::Key_P || key == Qt::Key_R || key == Qt::Key_Z;
}

// Releases travel on to the parent widgets.
void DeformerTool::handleKeyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

// The originals go back to where they were saved with the surface, so that colours interpolated
// afterwards come from the right places and zombies show the restored shape.
void DeformerTool::restoreDeformableSurfels()
{
    EditHistory::getInstance()->nameStep(tr("Set-Up Shape"));
    if (recordsAreCurrent())
        engine.restoreSetUpShape();
    Scene::getInstance()->emitObjectModifiedSignal(true);
    Scene::getInstance()->emitRenderFrameSignal();
}
