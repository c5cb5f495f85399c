// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "ScriptDeformer.h"

#include "Scene.h"
#include "SceneLock.h"
#include "SetUpMessage.h"
#include "SurfelObject.h"

// The tool's resampling tests every surfel against this aspect ratio.
static constexpr float maxAspectRatio = 2.0f;

// The settings are copied but the object is only referred to, so it must outlive this deformer.
ScriptDeformer::ScriptDeformer(SurfelObject& object, const DeformerSettings& settings)
    : object(object), settings(settings)
{
}

ScriptDeformer::~ScriptDeformer()
{
    const SceneLock lock{SceneLock::Regardless()};
    // Done here rather than left to the engine's destructor, because the engine member is
    // destroyed after this body, when the lock has already gone.
    engine.releaseRecords();
}

bool ScriptDeformer::setUp(const DeformerEngine::Progress& progress, QString& error)
{
    const DeformerEngine::SetUpResult result = engine.setUp(object.getObject(), settings.neighbours, progress);
    // A null message means that the set-up did not fail. A set-up stopped by its progress is
    // tested for separately below.
    if (const char* failure = setUpFailureMessage(result)) {
        error = QString::fromLatin1(failure);
        return false;
    }
    if (result == DeformerEngine::SetUpResult::stopped) {
        error = QStringLiteral("Set-up stopped: the deformation is not set up");
        return false;
    }
    // Saved only after a successful set-up and before any step has been applied;
    // interpolateColours depends on them.
    if (settings.dynamicResampling)
        engine.saveOriginals();
    return true;
}

void ScriptDeformer::applyStep(const HandleTransformation& step)
{
    engine.refreshBlendValues(settings.blending);
    // Both branches apply the same step. The empty progress passed to the resampling means that
    // nothing is reported and nothing can stop it.
    if (settings.dynamicResampling)
        engine.applyStepAndResample(step, maxAspectRatio, settings.splitColourIfAny(), {});
    else
        engine.applyStep(step);
    // The argument says whether geometry changed: true here, false after a change of colours only.
    Scene::getInstance()->emitObjectModifiedSignal(true);
}

// Leaves message untouched when the pass completes, so a caller can tell an early end from
// result.end or from the text.
DeformerEngine::ResamplingResult ScriptDeformer::resample(const DeformerEngine::Progress& progress, QString& message)
{
    const DeformerEngine::ResamplingResult result = engine.resample(maxAspectRatio, settings.splitColourIfAny(), progress);
    switch (result.end) {
    case DeformerEngine::ResamplingEnd::complete:
        break;
    case DeformerEngine::ResamplingEnd::byUser:
        message = QStringLiteral("Resampling stopped: no surfel was split");
        break;
    case DeformerEngine::ResamplingEnd::byMemory:
        message = QStringLiteral("Dynamic resampling stopped: not enough memory for more surfels");
        break;
    case DeformerEngine::ResamplingEnd::byGrowth:
        message = QStringLiteral("Dynamic resampling stopped: the model has grown to %1 times its size when it was "
                                 "opened or last saved")
                      .arg(DeformerEngine::maximumGrowth);
        break;
    }
    // Sent whichever way the pass ended, not only when it completed.
    Scene::getInstance()->emitObjectModifiedSignal(true);
    return result;
}

bool ScriptDeformer::fair(const DeformerEngine::FairingSettings& fairing, const DeformerEngine::Progress& progress)
{
    // Works on the object's surfels directly rather than on the engine's records, and with the
    // fairing settings passed in, not the stored ones.
    return DeformerEngine::fair(&object.getSurfels(), fairing, progress);
}

DeformerEngine::InterpolationResult ScriptDeformer::interpolateColours(unsigned int neighbours,
                                                                       const DeformerEngine::Progress& progress)
{
    const DeformerEngine::InterpolationResult result = engine.interpolateColors(neighbours, progress);
    // Only colours were interpolated, so the scene is told that the geometry is unchanged.
    Scene::getInstance()->emitObjectModifiedSignal(false);
    return result;
}

void ScriptDeformer::restore()
{
    engine.restoreSetUpShape();
    Scene::getInstance()->emitObjectModifiedSignal(true);
}
