// One deformation step from the window: the blending function of the form, the engine's step with
// the resampling of dynamic resampling, and the scene told once.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Scene.h"

#include <QCheckBox>
#include <QRadioButton>

void DeformerTool::refreshBlendValues()
{
    const DeformerConfigurationWidget* form = configurationWidget.get();
    BlendingFunction function = NO_BLENDING_FUNCTION;
    if (form->functionSmoothRadioButton->isChecked())
        function = SMOOTH;
    else if (form->functionSmooth2RadioButton->isChecked())
        function = HAT;
    else if (form->functionLinearRadioButton->isChecked())
        function = LINEAR;
    else if (form->functionQuadraticRadioButton->isChecked())
        function = QUADRATIC;
    engine.refreshBlendValues(function);
}

void DeformerTool::applyDeformation(const HandleTransformation& step)
{
    // Records of an object that is no longer the active one may point at freed surfels.
    if (!configurationWidget || !recordsAreCurrent())
        return;
    refreshBlendValues();
    // The stretch test rides on the step's own pass over the records.
    if (configurationWidget->dynamicResamplingCheckBox->isChecked())
        runResamplingPass([&](const QRgb* color, const DeformerEngine::Progress& progress) {
            return engine.applyStepAndResample(step, 2.0f, color, progress);
        });
    else
        engine.applyStep(step);

    Scene* scene = Scene::getInstance();
    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
}
