// One deformation step from the window: the blending function of the form, the engine's step, the
// resampling of a discrete step, and the scene told once.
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
    engine.applyStep(step);

    // Continuous drags resample after this returns (the mouse handler does it).
    if (configurationWidget->dynamicResamplingCheckBox->isChecked()
        && !configurationWidget->deformationContinuousRadioButton->isChecked())
        resampleDeformableSurfels(2.0f);

    Scene* scene = Scene::getInstance();
    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
}
