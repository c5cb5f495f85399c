// The deformation set-up: records and blending field from the user's selections.
#include "DeformerTool.h"

#include "CoreTools.h"
#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "NeighbourHood.h"
#include "Scene.h"
#include "SelectionTool.h"
#include "StatusBar.h"

#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using SurfelList = SelectionTool::SurfelList;

std::vector<Vector3D> positionsOf(const SurfelList& surfels)
{
    std::vector<Vector3D> positions(surfels.size());
    for (std::size_t i = 0; i < surfels.size(); ++i)
        positions[i] = surfels[i]->getPosition();
    return positions;
}

// Reports about once per hundredth of the records; with fewer than a hundred, every record.
class ThrottledProgress
{
public:
    ThrottledProgress(int start, int span, unsigned int n) : start(start), span(span), n(n), step(std::max(n / 100u, 1u)) {}

    void report(unsigned int i) const
    {
        if (i % step == 0)
            StatusBar::getInstance()->setProgress(start + int(float(span) * float(i) / float(n)), true);
    }

private:
    int start;
    int span;
    unsigned int n;
    unsigned int step;
};

} // namespace

bool DeformerTool::initializeDeformation()
{
    Object* object = Scene::getInstance()->getActiveObject();
    if (!object)
        return true;
    bool succeeded = false;
    if (!refuseOnOutOfMemory(tr("Not enough memory to set up the deformation"),
                             [&] { succeeded = setUpDeformation(object); })) {
        releaseDeformableSurfels();
        return false;
    }
    return succeeded;
}

bool DeformerTool::setUpDeformation(Object* object)
{
    // Zombies are no part of the model: none may become a record.
    dropZombies();
    StatusBar* statusBar = StatusBar::getInstance();
    statusBar->showMessage(QStringLiteral("Initializing deformation..."), -1);
    statusBar->resetProgress();

    axesVisible = false;
    cursorVisible = false;
    blendingFunction = NO_BLENDING_FUNCTION;
    surfelCollection = object->getSurfelCollection();
    nOfSurfelsAtSetUp = surfelCollection->getNofSurfels();

    SelectionTool* selectionTool = CoreTools::getInstance()->getSelectionTool();
    const SurfelList zeroRegion = *selectionTool->getSelection(1);
    const SurfelList oneRegion = *selectionTool->getSelection(2);
    SurfelList deformable;
    deformable.reserve(surfelCollection->getNofSurfels());
    selectionTool->getAllNotSelected(&deformable, 1);
    nOfDeformableSurfels = static_cast<unsigned int>(deformable.size());

    const char* failure = nullptr;
    if (deformable.empty())
        failure = "No deform region! Could not initialize the deformation tool!";
    else if (zeroRegion.empty())
        failure = "No zero region! Could not initialize the deformation tool!";
    else if (oneRegion.empty())
        failure = "No one region! Could not initialize the deformation tool!";
    if (failure) {
        // The records of an earlier set-up belong to another selection and must not be used.
        releaseDeformableSurfels();
        statusBar->showMessage(QString::fromLatin1(failure), -1);
        return false;
    }
    statusBar->setProgress(10, true);

    const unsigned int n = nOfDeformableSurfels;
    const std::vector<Vector3D> deformablePositions = positionsOf(deformable);
    statusBar->setProgress(15, true);

    // Each pointer is cleared before its replacement is allocated: a set-up refused for lack of
    // memory leaves nothing that points at freed memory.
    delete zeroRegionNeighbourHood;
    zeroRegionNeighbourHood = nullptr;
    delete[] zeroRegionPositions;
    zeroRegionPositions = nullptr;
    zeroRegionPositions = new Vector3D[zeroRegion.size()];
    for (std::size_t i = 0; i < zeroRegion.size(); ++i)
        zeroRegionPositions[i] = zeroRegion[i]->getPosition();
    zeroRegionNeighbourHood = new NeighbourHood(zeroRegionPositions, unsigned(zeroRegion.size()), 10);
    statusBar->setProgress(20, true);

    delete oneRegionNeighbourHood;
    oneRegionNeighbourHood = nullptr;
    // The search reads the points it was built on for as long as it lives.
    oneRegionPositions = positionsOf(oneRegion);
    oneRegionNeighbourHood = new NeighbourHood(oneRegionPositions.data(), unsigned(oneRegion.size()), 10);
    statusBar->setProgress(25, true);

    nOfBlendingNeighbours = unsigned(std::max(configurationWidget->numScaleNeighborsSpinBox->value(), 1));
    if (zeroRegion.size() < nOfBlendingNeighbours)
        nOfBlendingNeighbours = unsigned(zeroRegion.size());
    if (oneRegion.size() < nOfBlendingNeighbours)
        nOfBlendingNeighbours = unsigned(oneRegion.size());
    zeroRegionNeighbourHood->setNofNeighbours(nOfBlendingNeighbours);
    oneRegionNeighbourHood->setNofNeighbours(nOfBlendingNeighbours);

    delete blendingField;
    blendingField = nullptr;
    blendingField = new BlendingField(deformablePositions.data(), n, std::min(n, 35u), zeroRegionNeighbourHood,
                                      oneRegionNeighbourHood);

    // The records replace the earlier set-up's; their storage is kept, so that setting up again
    // (every activation, every change of the active object) does not pay for fresh pages.
    if (!deformableSurfels)
        deformableSurfels = new std::vector<DeformableSurfel>();
    deformableSurfels->clear();
    deformableSurfels->reserve(n);
    const ThrottledProgress recordProgress(25, 50, n);
    for (unsigned int i = 0; i < n; ++i) {
        // The blend values are 0 until the first blending pass fills them.
        DeformableSurfel& record = deformableSurfels->emplace_back(DeformableSurfel{});
        SurfelInterface* surfel = deformable[i];
        record.surfel = surfel;
        record.position = surfel->getPosition();
        record.axisOne = surfel->getTangentAxisOne();
        record.axisTwo = surfel->getTangentAxisTwo();
        record.fieldValues[0] = blendingField->getValue(record.position);
        record.fieldValues[1] = blendingField->getValue(record.position + record.axisOne);
        record.fieldValues[2] = blendingField->getValue(record.position + record.axisTwo);
        recordProgress.report(i);
    }

    if (selectionTool->getSelectionSize(4) > 0)
        attenuateBlendValues(n);

    handleDynamicResamplingToggled(dynamicResamplingEnabled);

    statusBar->setProgress(100, true);
    statusBar->showMessage(QString(), -1);
    return true;
}

// The blend values scaled by the records' distance sums to the third selection, normalised to
// [0, 1]. They are overwritten by the blending pass that the first deformation step runs (the
// set-up resets the function code), so the factors do not reach the deformation.
void DeformerTool::attenuateBlendValues(unsigned int nOfRecords)
{
    const std::vector<Vector3D> positions = positionsOf(*CoreTools::getInstance()->getSelectionTool()->getSelection(4));
    NeighbourHood neighbourHood(positions.data(), unsigned(positions.size()), 10);
    neighbourHood.setNofNeighbours(nOfBlendingNeighbours);
    const auto distanceSum = [&neighbourHood](const Vector3D& point) {
        neighbourHood.setSourcePoint(point);
        float sum = 0.0f;
        for (unsigned int j = 0; j < neighbourHood.getNofNeighbours(); ++j)
            sum += std::sqrt(neighbourHood.getSquaredDistance(j));
        return sum;
    };

    const ThrottledProgress progress(75, 20, nOfRecords);
    float largestSum = 0.0f;
    for (unsigned int i = 0; i < nOfRecords; ++i) {
        DeformableSurfel& record = (*deformableSurfels)[i];
        const float sums[3] = {distanceSum(record.position), distanceSum(record.position + record.axisOne),
                               distanceSum(record.position + record.axisTwo)};
        for (int j = 0; j < 3; ++j) {
            record.blendValues[j] *= sums[j];
            largestSum = std::max(largestSum, sums[j]);
        }
        progress.report(i);
    }
    // All records on the selection itself: every sum is 0 and so is every factor.
    if (!(largestSum > 0.0f) || !std::isfinite(largestSum))
        return;
    for (unsigned int i = 0; i < nOfRecords; ++i)
        for (float& value : (*deformableSurfels)[i].blendValues)
            value /= largestSum;
}

void DeformerTool::releaseDeformableSurfels()
{
    // Entry i of the originals belongs to record i.
    releaseOriginals();
    delete deformableSurfels;
    deformableSurfels = nullptr;
    delete blendingField;
    blendingField = nullptr;
}
