// One deformation step from the window: the blending function of the form, the engine's step with
// the resampling of dynamic resampling, and the scene told once.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Scene.h"

#include <QCheckBox>
#include <QLoggingCategory>
#include <QRadioButton>

#include <cstdio>
#include <initializer_list>
#include <string>

// Each step the window applies, in hexadecimal floats, for programs that replay a session's drags
// bit for bit (the Python module's tests): QT_LOGGING_RULES="surfelstudio.deformer.steps.debug=true".
Q_LOGGING_CATEGORY(deformerSteps, "surfelstudio.deformer.steps", QtWarningMsg)

namespace {

// %a by the C library: Qt's own formatting writes no hexadecimal floats.
QString hexFloats(const char* format, std::initializer_list<float> values)
{
    std::string text;
    char buffer[48];
    for (const float v : values) {
        std::snprintf(buffer, sizeof buffer, " %a", double(v));
        text += buffer;
    }
    return QString::fromLatin1(format) + QString::fromStdString(text);
}

QString describeStep(const HandleTransformation& step)
{
    QString text = QStringLiteral("deformer step");
    if (step.translationEnabled)
        text += hexFloats(" translate", {step.translation.x, step.translation.y, step.translation.z});
    if (step.rotationEnabled)
        text += hexFloats(" rotate", {step.angle}) + hexFloats(" centre", {step.rotationCentre.x, step.rotationCentre.y,
                                                                         step.rotationCentre.z})
                + hexFloats(" axis", {step.rotationAxis.x, step.rotationAxis.y, step.rotationAxis.z});
    return text;
}

} // namespace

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
    qCDebug(deformerSteps, "%s", qPrintable(describeStep(step)));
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
