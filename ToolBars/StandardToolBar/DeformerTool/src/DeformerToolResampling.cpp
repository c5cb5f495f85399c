// Dynamic resampling: splitting stretched surfels, and the originals saved when it is switched on.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerTool.h"

#include "DeformerConfigurationWidget.h"
#include "EditGuard.h"
#include "LongOperation.h"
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
#include <optional>
#include <vector>

namespace {

// The records whose surfels are stretched, in record order. Blocks of records are tested in
// parallel, each into a list of its own.
std::vector<unsigned int> stretchedRecords(const DeformableSurfel* records, unsigned int n, float squaredMaxAspectRatio)
{
    constexpr unsigned int blockSize = 16384;
    std::vector<std::vector<unsigned int>> perBlock((n + blockSize - 1) / blockSize);
    tbb::parallel_for(std::size_t(0), perBlock.size(), [&](std::size_t b) {
        const unsigned int end = std::min(n, unsigned(b + 1) * blockSize);
        for (unsigned int i = unsigned(b) * blockSize; i < end; ++i)
            if (records[i].isStretched(squaredMaxAspectRatio))
                perBlock[b].push_back(i);
    });
    std::vector<unsigned int> stretched;
    for (const std::vector<unsigned int>& block : perBlock)
        stretched.insert(stretched.end(), block.begin(), block.end());
    return stretched;
}

// A pass with at least this many splits takes a good part of a second: it shows its progress and
// stops on Esc. Smaller ones, the passes of an ordinary drag, run without a word.
constexpr std::size_t largePass = 100000;

// A split record and its surfel as they were before the split.
struct SplitUndo
{
    unsigned int index;
    DeformableSurfel record;
    Vector3D position, normal, axisOne, axisTwo;
    QRgb color;
};

SplitUndo undoOf(const DeformableSurfel* records, unsigned int index)
{
    const SurfelInterface* s = records[index].surfel;
    return {index,
            records[index],
            s->getPosition(),
            s->getNormal(),
            s->getTangentAxisOne(),
            s->getTangentAxisTwo(),
            s->getDiffuseColor()};
}

// The halves the pass added go, and the split records and surfels are as they were: the records
// past n are exactly the pass's new halves.
void undoSplits(const std::vector<SplitUndo>& undo, std::vector<DeformableSurfel>& records, unsigned int& nOfRecords,
                unsigned int n, SurfelCollection* collection)
{
    for (unsigned int j = n; j < nOfRecords; ++j)
        collection->removeSurfel(records[j].surfel);
    nOfRecords = n;
    Scene* scene = Scene::getInstance();
    for (const SplitUndo& u : undo) {
        records[u.index] = u.record;
        SurfelInterface* s = u.record.surfel;
        scene->setSurfelPosition(s, u.position, false);
        scene->setSurfelNormalTangentAxesSystem(s, u.normal, u.axisOne, u.axisTwo, false);
        scene->setSurfelDiffuseColor(s, u.color, false);
    }
}

} // namespace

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
    // Where the pass stops: the record after the last split once the budget is spent, the record
    // whose split ran out of memory, or n when it went through.
    unsigned int stop = 0;
    std::optional<LongOperation> operation;
    std::vector<SplitUndo> undo;
    try {
        // A split changes its own surfel and adds records past n, never the surfel of another of
        // the first n records: testing them all first finds the records that a pass testing and
        // splitting one record after the other splits. The splits follow in record order.
        const std::vector<unsigned int> stretched = stretchedRecords(records.data(), n, squaredMaxAspectRatio);
        const std::size_t planned = std::min<std::size_t>(stretched.size(), budget.splits);
        if (planned >= largePass) {
            undo.reserve(planned);
            operation.emplace(tr("Splitting %1 stretched surfels... (Esc stops)").arg(planned));
        }
        for (unsigned int i : stretched) {
            if (nOfDeformableSurfels - n >= budget.splits)
                break;
            if (operation && undo.size() % 4096 == 0 && !operation->report(undo.size(), planned)) {
                undoSplits(undo, records, nOfDeformableSurfels, n, surfelCollection);
                StatusBar::getInstance()->showMessage(tr("Resampling stopped: no surfel was split"), -1);
                return;
            }
            stop = i;
            if (operation)
                undo.push_back(undoOf(records.data(), i));
            records[i].split(records, nOfDeformableSurfels, i, surfelCollection, blendingFunction, blendingField,
                             color);
            stop = i + 1;
        }
        if (nOfDeformableSurfels - n < budget.splits)
            stop = n;
    } catch (const std::bad_alloc&) {
        // Every split is whole or not made at all: the model is valid, only less refined.
        outOfMemory = true;
    }
    if (stop == n) {
        // The message of the pass's progress gives way to what it did.
        if (operation)
            StatusBar::getInstance()->showMessage(tr("%1 stretched surfels split").arg(nOfDeformableSurfels - n), -1);
        return;
    }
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
    const DeformableSurfel* records = deformableSurfels->data();
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, n, 16384), [&](const tbb::blocked_range<unsigned int>& range) {
        for (unsigned int i = range.begin(); i != range.end(); ++i) {
            const SurfelInterface* surfel = records[i].surfel;
            positions[i] = saved[i] = surfel->getPosition();
            colors[i] = surfel->getDiffuseColor();
        }
    });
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
