// Colour interpolation from the window: the form's neighbour count, progress and Esc, the warning
// for surfels without an original to take colours from, and the message.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "EditHistory.h"
#include "LongOperation.h"
#include "Scene.h"
#include "StatusBar.h"

#include <QSpinBox>
#include <QtGlobal>

#include <algorithm>

void DeformerTool::handleInterpolation()
{
    if (engine.getNofOriginals() == 0 || !configurationWidget || !recordsAreCurrent())
        return;
    EditHistory::getInstance()->nameStep(tr("Colour Interpolation"));
    LongOperation interpolating(tr("Interpolating colours... (Esc stops)"));
    DeformerEngine::InterpolationResult result;
    const unsigned int neighbours = unsigned(std::max(1, configurationWidget->interpolationNeighborsSpinBox->value()));
    if (!refuseOnOutOfMemory(tr("Not enough memory to interpolate the colours: nothing was changed"), [&] {
            result = engine.interpolateColors(neighbours, [&](std::uint64_t done, std::uint64_t total) {
                return interpolating.report(done, total);
            });
        }))
        return;
    if (!result.completed) {
        StatusBar::getInstance()->showMessage(tr("Colour interpolation stopped: no colour was changed"), -1);
        return;
    }
    // Warnings from this thread only: message handlers need not be thread-safe.
    for (unsigned int i = result.nOfUnfound; i > 0; --i)
        qWarning("ASSERT: \"%s\" in %s (%d)", "nOfFoundNeighbors", __FILE__, __LINE__);
    Scene::getInstance()->emitObjectModifiedSignal(false);
    Scene::getInstance()->emitRenderFrameSignal();
    // Done, the progress's text gives way.
    StatusBar::getInstance()->showMessage(QString(), -1);
}

