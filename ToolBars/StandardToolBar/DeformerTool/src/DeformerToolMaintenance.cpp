// Surface maintenance: resampling, fairing, colour interpolation, zombies, and the keys that
// start them.
#include "DeformerTool.h"

#include <QKeyEvent>

void DeformerTool::handleKeyPressEvent(QKeyEvent* event)
{
    ToolInterface::handleKeyPressEvent(event);
}

void DeformerTool::handleKeyReleaseEvent(QKeyEvent*) {}

void DeformerTool::handleFairing() {}

void DeformerTool::handleDynamicResamplingToggled(bool on)
{
    dynamicResamplingEnabled = on;
}

void DeformerTool::handleInterpolation() {}

void DeformerTool::handleShowZombiesChanged() {}
