// Dynamic resampling from the window: the split colour of the form, the progress of a large pass,
// what a stopped pass says, and the originals saved when resampling is switched on.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "LongOperation.h"
#include "StatusBar.h"

#include <QCheckBox>
#include <QColor>
#include <QSpinBox>

#include <optional>

// Does nothing unless the engine is set up on the active object's surfels. The lambda only binds
// maxAspectRatio; runResamplingPass supplies the colour and the progress callback.
void DeformerTool::resampleDeformableSurfels(float maxAspectRatio)
{
    if (!recordsAreCurrent())
        return;
    runResamplingPass([&](const QRgb* color, const DeformerEngine::Progress& progress) {
        return engine.resample(maxAspectRatio, color, progress);
    });
}

// Reads the split colour from the window, runs pass with it, then turns the way it ended into a
// status bar message. The pass runs before this returns, so the pointer and references to locals
// stay valid for it.
void DeformerTool::runResamplingPass(
    const std::function<DeformerEngine::ResamplingResult(const QRgb*, const DeformerEngine::Progress&)>& pass)
{
    QRgb splitColor = 0;
    const QRgb* color = nullptr;
    if (configurationWidget && configurationWidget->ColorSplitSurfelsCheckBox->isChecked()) {
        QColor c;
        c.setRgb(configurationWidget->RSpinBox->value(), configurationWidget->GSpinBox->value(),
                 configurationWidget->BSpinBox->value());
        // The top byte is alpha, so the colour is opaque: 255, 128, 0 gives 0xffff8000.
        splitColor = c.rgb() | 0xff000000u;
        color = &splitColor;
    }

    // A large pass shows its progress and stops on Esc.
    std::optional<LongOperation> operation;
    // The operation is created at the first report, so a pass that never reports shows no
    // progress, and its text keeps the planned count of that first report.
    const DeformerEngine::Progress progress = [&](std::uint64_t done, std::uint64_t planned) {
        if (!operation)
            operation.emplace(tr("Splitting %1 stretched surfels... (Esc stops)").arg(planned));
        return operation->report(done, planned);
    };
    const DeformerEngine::ResamplingResult result = pass(color, progress);

    StatusBar* statusBar = StatusBar::getInstance();
    switch (result.end) {
    case DeformerEngine::ResamplingEnd::complete:
        // The text of a large pass's progress gives way.
        if (operation)
            statusBar->showMessage(QString(), -1);
        break;
    case DeformerEngine::ResamplingEnd::byUser:
        statusBar->showMessage(tr("Resampling stopped: no surfel was split"), -1);
        break;
    case DeformerEngine::ResamplingEnd::byMemory:
        statusBar->showMessage(tr("Dynamic resampling stopped: not enough memory for more surfels"), -1);
        break;
    case DeformerEngine::ResamplingEnd::byGrowth:
        statusBar->showMessage(tr("Dynamic resampling stopped: the model has grown to %1 times its size when it was "
                                  "opened or last saved")
                                   .arg(DeformerEngine::maximumGrowth),
                               -1);
        break;
    }
}

void DeformerTool::handleDynamicResamplingToggled(bool on)
{
    // Stored before the early return, because initializeDeformation passes this flag back in after
    // a set-up, and the originals are saved then.
    dynamicResamplingEnabled = on;
    releaseOriginals();
    if (!on || !recordsAreCurrent())
        return;
    refuseOnOutOfMemory(tr("Not enough memory to keep the original surface: colours cannot be interpolated "
                           "and zombies not shown"),
                        [this] { engine.saveOriginals(); });
}

void DeformerTool::releaseOriginals()
{
    // Zombies go first: once there are no originals, handleShowZombiesChanged returns early and
    // the box could no longer remove them.
    dropZombies();
    engine.releaseOriginals();
}
