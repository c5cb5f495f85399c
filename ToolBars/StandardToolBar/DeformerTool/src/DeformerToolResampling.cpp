// Dynamic resampling: splitting stretched surfels, and the originals saved when it is switched on.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "Object.h"
#include "Scene.h"

#include <QCheckBox>
#include <QColor>
#include <QSpinBox>

#include <algorithm>
#include <memory>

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
    releaseOriginals();
    if (!on || !recordsAreCurrent())
        return;
    const unsigned int n = nOfDeformableSurfels;
    // All three arrays or none: the originals are either complete or absent.
    std::unique_ptr<Vector3D[]> positions(new Vector3D[n]);
    std::unique_ptr<Vector3D[]> saved(new Vector3D[n]);
    std::unique_ptr<QRgb[]> colors(new QRgb[n]);
    for (unsigned int i = 0; i < n; ++i) {
        const SurfelInterface* surfel = (*deformableSurfels)[i].surfel;
        positions[i] = surfel->getPosition();
        colors[i] = surfel->getDiffuseColor();
    }
    std::copy(positions.get(), positions.get() + n, saved.get());
    originalPositions = positions.release();
    savedOriginalPositions = saved.release();
    originalColors = colors.release();
    nOfOriginals = n;
}

void DeformerTool::releaseOriginals()
{
    dropZombies();
    delete[] originalPositions;
    delete[] savedOriginalPositions;
    delete[] originalColors;
    originalPositions = nullptr;
    savedOriginalPositions = nullptr;
    originalColors = nullptr;
    nOfOriginals = 0;
}
