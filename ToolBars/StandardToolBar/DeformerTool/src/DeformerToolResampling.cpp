// Dynamic resampling: splitting stretched surfels, and the originals saved when it is switched on.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Object.h"
#include "Scene.h"

#include <QCheckBox>
#include <QColor>
#include <QSpinBox>

bool DeformerTool::recordsAreCurrent() const
{
    const Object* active = Scene::getInstance()->getActiveObject();
    return deformableSurfels && active && active->getSurfelCollection() == surfelCollection;
}

void DeformerTool::resampleDeformableSurfels(float maxAspectRatio)
{
    if (!recordsAreCurrent())
        return;
    const float squaredMaxAspectRatio = maxAspectRatio * maxAspectRatio;

    QRgb splitColor = 0;
    const QRgb* color = nullptr;
    if (configurationWidget && configurationWidget->ColorSplitSurfelsCheckBox->isChecked()) {
        QColor c;
        c.setRgb(configurationWidget->RSpinBox->value(), configurationWidget->GSpinBox->value(),
                 configurationWidget->BSpinBox->value());
        splitColor = c.rgb() | 0xff000000u;
        color = &splitColor;
    }

    std::vector<DeformableSurfel>& records = *deformableSurfels;
    const unsigned int n = nOfDeformableSurfels;
    for (unsigned int i = 0; i < n; ++i)
        records[i].splitIfStretched(records, nOfDeformableSurfels, i, squaredMaxAspectRatio, surfelCollection,
                                    blendingFunction, blendingField, color);
}

void DeformerTool::handleDynamicResamplingToggled(bool on)
{
    dynamicResamplingEnabled = on;
    if (originalPositions) {
        delete[] originalPositions;
        delete[] originalColors;
        originalPositions = nullptr;
        originalColors = nullptr;
        nOfOriginals = 0;
    }
    if (!on || !recordsAreCurrent())
        return;
    nOfOriginals = nOfDeformableSurfels;
    originalPositions = new Vector3D[nOfOriginals];
    originalColors = new QRgb[nOfOriginals];
    for (unsigned int i = 0; i < nOfOriginals; ++i) {
        const SurfelInterface* surfel = (*deformableSurfels)[i].surfel;
        originalPositions[i] = surfel->getPosition();
        originalColors[i] = surfel->getDiffuseColor();
    }
}
