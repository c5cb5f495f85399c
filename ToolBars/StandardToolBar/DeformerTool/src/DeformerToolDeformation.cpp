// One deformation step: every deformable surfel moved by the handle's step, weighted by its blend
// values, and the blending pass that turns field values into those weights.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Scene.h"

#include <QCheckBox>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// transformPoint without the copy of the step, so that the per-surfel loop can inline it.
inline Vector3D movePoint(const Vector3D& point, float blendValue, const HandleTransformation& step)
{
    Vector3D result = point;
    if (step.rotationEnabled) {
        // The blend value scales the angle, so partly weighted points travel on arcs about the axis.
        const float theta = step.angle * blendValue;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const Vector3D q = point - step.rotationCentre;
        const float d = Vector3D::dotProduct(q, step.rotationPlaneU);
        const float e = Vector3D::dotProduct(q, step.rotationPlaneV);
        const float h = Vector3D::dotProduct(step.rotationAxis, q);
        const float d2 = d * c - e * s;
        const float e2 = d * s + e * c;
        result = ((step.rotationPlaneU * d2 + step.rotationPlaneV * e2) + step.rotationAxis * h) + step.rotationCentre;
    }
    if (step.translationEnabled)
        result += step.translation * blendValue;
    return result;
}

// Vector3D::normalize, inline: the same arithmetic, so the same normals.
inline void normalizeInPlace(Vector3D& v)
{
    const float length = std::sqrt(v.getSquaredLength());
    if (length > 0.0f)
        v *= 1.0f / length;
}

} // namespace

Vector3D transformPoint(Vector3D point, float blendValue, HandleTransformation step)
{
    return movePoint(point, blendValue, step);
}

void DeformerTool::refreshBlendValues()
{
    const DeformerConfigurationWidget* form = configurationWidget;
    BlendingFunction function = NO_BLENDING_FUNCTION;
    if (form->functionSmoothRadioButton->isChecked())
        function = SMOOTH;
    else if (form->functionSmooth2RadioButton->isChecked())
        function = HAT;
    else if (form->functionLinearRadioButton->isChecked())
        function = LINEAR;
    else if (form->functionQuadraticRadioButton->isChecked())
        function = QUADRATIC;
    if (function == blendingFunction)
        return;
    blendingFunction = function;
    if (function == NO_BLENDING_FUNCTION || !deformableSurfels)
        return;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, deformableSurfels->size());
    for (std::size_t i = 0; i < nOfRecords; ++i) {
        DeformableSurfel& record = (*deformableSurfels)[i];
        for (int j = 0; j < 3; ++j)
            record.blendValues[j] = blendingFunctionValue(function, record.fieldValues[j]);
    }
}

void DeformerTool::applyDeformation(const HandleTransformation& step)
{
    // Records of an object that is no longer the active one may point at freed surfels.
    if (!configurationWidget || !recordsAreCurrent())
        return;
    refreshBlendValues();
    const std::vector<DeformableSurfel>& records = *deformableSurfels;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, records.size());

    const std::size_t nOfPairedOriginals = originalPositions ? std::min<std::size_t>(nOfOriginals, nOfRecords) : 0;
    for (std::size_t i = 0; i < nOfPairedOriginals; ++i)
        originalPositions[i] = movePoint(originalPositions[i], records[i].blendValues[0], step);

    Scene* scene = Scene::getInstance();
    for (std::size_t i = 0; i < nOfRecords; ++i) {
        const DeformableSurfel& record = records[i];
        SurfelInterface* surfel = record.surfel;
        const Vector3D position = surfel->getPosition();
        const Vector3D newPosition = movePoint(position, record.blendValues[0], step);
        // Each axis is carried as the difference of two moved points, so varying weights stretch it.
        const Vector3D axisOne =
            movePoint(position + surfel->getTangentAxisOne(), record.blendValues[1], step) - newPosition;
        const Vector3D axisTwo =
            movePoint(position + surfel->getTangentAxisTwo(), record.blendValues[2], step) - newPosition;
        Vector3D normal = Vector3D::crossProduct(axisOne, axisTwo);
        normalizeInPlace(normal);
        scene->setSurfelPosition(surfel, newPosition, false);
        scene->setSurfelNormalTangentAxesSystem(surfel, normal, axisOne, axisTwo, false);
    }

    // Continuous drags resample after this returns (the mouse handler does it).
    if (configurationWidget->dynamicResamplingCheckBox->isChecked()
        && !configurationWidget->deformationContinuousRadioButton->isChecked())
        resampleDeformableSurfels(2.0f);

    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
}
