// Fairing from the window: the form's settings, the wait cursor, progress and Esc, the message.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "EditHistory.h"
#include "LongOperation.h"
#include "Object.h"
#include "Scene.h"
#include "StatusBar.h"

#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

using FairingSettings = DeformerEngine::FairingSettings;

// Text that is not a number reads as 0, as QString::toFloat gives it; so do "nan", "inf" and
// numbers beyond a million, which no setting needs and whose products overflow within a few
// iterations: every surfel would end up NaN.
float formNumber(const QLineEdit* field)
{
    const float value = field->text().toFloat();
    return std::isfinite(value) && std::fabs(value) <= 1e6f ? value : 0.0f;
}

FairingSettings readFairingSettings(const DeformerConfigurationWidget* form)
{
    return {formNumber(form->fairingTimestepLineEdit), form->fairingIterationsSpinBox->value(),
            formNumber(form->fairingDampingLineEdit), unsigned(std::max(1, form->fairingneighborsSpinBox->value()))};
}

} // namespace

void DeformerTool::handleFairing()
{
    Object* active = Scene::getInstance()->getActiveObject();
    if (!active || !configurationWidget)
        return;
    const WaitCursor waitCursor;
    EditHistory::getInstance()->nameStep(tr("Fairing"));
    const FairingSettings settings = readFairingSettings(configurationWidget.get());
    LongOperation fairing(tr("Fairing... (Esc stops)"));
    bool completed = false;
    if (!refuseOnOutOfMemory(tr("Not enough memory for fairing: nothing was moved"),
                             [&] {
                                 completed = DeformerEngine::fair(
                                     active->getSurfelCollection(), settings,
                                     [&](std::uint64_t done, std::uint64_t total) { return fairing.report(done, total); });
                             }))
        return;
    // Done, the progress's text gives way.
    StatusBar::getInstance()->showMessage(completed ? QString() : tr("Fairing stopped: nothing was moved"), -1);
}
