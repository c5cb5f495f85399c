// Dynamic resampling: splitting stretched surfels, and the originals saved when it is switched on.
#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "Object.h"
#include "MemoryInfo.h"
#include "Scene.h"
#include "StatusBar.h"
#include "SurfelCollection.h"

#include <QCheckBox>
#include <QColor>
#include <QSpinBox>

#include <algorithm>
#include <memory>
#include <new>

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
    const SplitBudget budget = splitBudget();
    bool outOfMemory = budget.byMemory;
    unsigned int i = 0;
    try {
        for (; i < n && nOfDeformableSurfels - n < budget.splits; ++i)
            records[i].splitIfStretched(records, nOfDeformableSurfels, i, squaredMaxAspectRatio, surfelCollection,
                                        blendingFunction, blendingField, color);
    } catch (const std::bad_alloc&) {
        // Every split is whole or not made at all: the model is valid, only less refined.
        outOfMemory = true;
    }
    if (i == n)
        return;
    StatusBar::getInstance()->showMessage(
        outOfMemory ? tr("Dynamic resampling stopped: not enough memory for more surfels")
                    : tr("Dynamic resampling stopped: the model has grown to %1 times its size at the set-up")
                          .arg(maximumGrowth),
        -1);
}

// A pass splits each record at most once, so the records double at most once in it.
DeformerTool::SplitBudget DeformerTool::splitBudget() const
{
    const std::size_t size = surfelCollection->getNofSurfels();
    const std::size_t cap = std::size_t(maximumGrowth) * nOfSurfelsAtSetUp;
    SplitBudget budget{size < cap ? cap - size : 0, false};

    const std::size_t n = nOfDeformableSurfels;
    std::size_t bytes = MemoryInfo::getAvailableBytes() / 2;
    const std::size_t doubling = deformableSurfels->size() < 2 * n ? 2 * n * sizeof(DeformableSurfel) : 0;
    const std::size_t chunk = SurfelCollection::chunkCapacity * sizeof(SurfelInterface);
    bytes = bytes > doubling + chunk ? bytes - doubling - chunk : 0;
    const std::size_t byMemory = bytes / (sizeof(SurfelInterface) + sizeof(DeformableSurfel));
    if (byMemory < budget.splits)
        budget = SplitBudget{byMemory, true};
    return budget;
}

void DeformerTool::handleDynamicResamplingToggled(bool on)
{
    dynamicResamplingEnabled = on;
    releaseOriginals();
    if (!on || !recordsAreCurrent())
        return;
    refuseOnOutOfMemory(tr("Not enough memory to keep the original surface: colours cannot be interpolated "
                           "and zombies not shown"),
                        [this] { saveOriginals(); });
}

// All three arrays or none: the originals are either complete or absent.
void DeformerTool::saveOriginals()
{
    const unsigned int n = nOfDeformableSurfels;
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
