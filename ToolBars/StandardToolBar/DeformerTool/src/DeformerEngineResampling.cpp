// Dynamic resampling: splitting stretched surfels within the object's growth and memory budget.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerEngine.h"

#include "DeformerChange.h"
#include "MemoryInfo.h"
#include "Object.h"
#include "Scene.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <new>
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

// A split record and its surfel as they were before the split.
struct SplitUndo
{
    unsigned int index;
    DeformableSurfel record;
    std::uint32_t halfOf;
    Vector3D position, normal, axisOne, axisTwo;
    QRgb color;
};

SplitUndo undoOf(const DeformableSurfel* records, unsigned int index, std::uint32_t halfOf)
{
    const SurfelInterface* s = records[index].surfel;
    return {index,
            records[index],
            halfOf,
            s->getPosition(),
            s->getNormal(),
            s->getTangentAxisOne(),
            s->getTangentAxisTwo(),
            s->getDiffuseColor()};
}

// The halves the pass added go, and the split records and surfels are as they were: the records
// past n are exactly the pass's new halves.
void undoSplits(const std::vector<SplitUndo>& undo, std::vector<DeformableSurfel>& records,
                std::vector<std::uint32_t>& halfOf, unsigned int& nOfRecords, unsigned int n,
                SurfelCollection* collection)
{
    for (unsigned int j = n; j < nOfRecords; ++j)
        collection->removeSurfel(records[j].surfel);
    nOfRecords = n;
    Scene* scene = Scene::getInstance();
    for (const SplitUndo& u : undo) {
        records[u.index] = u.record;
        halfOf[u.index] = u.halfOf;
        SurfelInterface* s = u.record.surfel;
        scene->setSurfelPosition(s, u.position, false);
        scene->setSurfelNormalTangentAxesSystem(s, u.normal, u.axisOne, u.axisTwo, false);
        scene->setSurfelDiffuseColor(s, u.color, false);
    }
}

// A pass that could not list the stretched records for want of memory: nothing split.
DeformerEngine::ResamplingResult unlisted(unsigned int nOfRecords)
{
    DeformerEngine::ResamplingResult result;
    if (nOfRecords > 0)
        result.end = DeformerEngine::ResamplingEnd::byMemory;
    return result;
}

} // namespace

// A split changes its own surfel and adds records past n, never the surfel of another of the first
// n records: testing them all first finds the records that a pass testing and splitting one record
// after the other splits.
DeformerEngine::ResamplingResult DeformerEngine::resample(float maxAspectRatio, const QRgb* splitColor,
                                                          const Progress& largePassProgress)
{
    if (!deformableSurfels)
        return {};
    std::vector<unsigned int> stretched;
    try {
        stretched = stretchedRecords(deformableSurfels->data(), nOfDeformableSurfels, maxAspectRatio * maxAspectRatio);
    } catch (const std::bad_alloc&) {
        return unlisted(nOfDeformableSurfels);
    }
    return splitStretched(stretched, splitColor, largePassProgress);
}

DeformerEngine::ResamplingResult DeformerEngine::applyStepAndResample(const HandleTransformation& step,
                                                                      float maxAspectRatio, const QRgb* splitColor,
                                                                      const Progress& largePassProgress)
{
    std::vector<unsigned int> stretched;
    if (!applyStepListingStretched(step, maxAspectRatio * maxAspectRatio, stretched))
        return unlisted(nOfDeformableSurfels);
    if (!deformableSurfels)
        return {};
    return splitStretched(stretched, splitColor, largePassProgress);
}

// A large pass takes a good part of a second: it reports and may be stopped. Smaller ones, the
// passes of an ordinary drag, run without a word. The splits follow in the order listed.
DeformerEngine::ResamplingResult DeformerEngine::splitStretched(const std::vector<unsigned int>& stretched,
                                                                const QRgb* splitColor,
                                                                const Progress& largePassProgress)
{
    ResamplingResult result;
    std::vector<DeformableSurfel>& records = *deformableSurfels;
    const unsigned int n = nOfDeformableSurfels;
    const SplitBudget budget = splitBudget();
    bool outOfMemory = budget.byMemory;
    // Where the pass stops: the record after the last split once the budget is spent, the record
    // whose split ran out of memory, or n when it went through.
    unsigned int stop = 0;
    bool reporting = false;
    std::vector<SplitUndo> undo;
    // The splits the history keeps for this step, before this pass.
    DeformerChange* change = nullptr;
    std::size_t keptBefore = 0;
    try {
        const std::size_t planned = std::min<std::size_t>(stretched.size(), budget.splits);
        result.planned = planned;
        if (planned > 0 && isRecording()) {
            change = &noteChange();
            keptBefore = change->rewrittenRecords.size();
            // Noting a split must not run out of memory halfway through it.
            change->rewrittenRecords.reserve(keptBefore + planned);
        }
        if (planned >= largePass && largePassProgress) {
            undo.reserve(planned);
            reporting = true;
        }
        for (unsigned int i : stretched) {
            if (nOfDeformableSurfels - n >= budget.splits)
                break;
            if (reporting && undo.size() % 4096 == 0 && !largePassProgress(undo.size(), planned)) {
                undoSplits(undo, records, halfOf, nOfDeformableSurfels, n, surfelCollection);
                if (change)
                    change->rewrittenRecords.resize(keptBefore);
                result.end = ResamplingEnd::byUser;
                return result;
            }
            stop = i;
            if (reporting)
                undo.push_back(undoOf(records.data(), i, halfOf.size() > i ? halfOf[i] : notAHalf));
            // Both halves descend from the original of the surfel that split; the list grows with the
            // records, before the split.
            const std::size_t needed = records.size() <= nOfDeformableSurfels ? 2 * std::size_t(nOfDeformableSurfels)
                                                                             : records.size();
            if (halfOf.size() < needed)
                halfOf.resize(needed, notAHalf);
            const std::uint32_t ancestor = halfOf[i] == notAHalf ? std::uint32_t(i) : halfOf[i];
            if (change)
                change->rewrittenRecords.push_back({i, records[i], halfOf[i]});
            try {
                records[i].split(records, nOfDeformableSurfels, i, surfelCollection, blendingFunction,
                                 blendingField.get(), splitColor);
            } catch (const std::bad_alloc&) {
                if (change)
                    change->rewrittenRecords.pop_back();
                throw;
            }
            halfOf[i] = ancestor;
            halfOf[nOfDeformableSurfels - 1] = ancestor;
            stop = i + 1;
        }
        if (nOfDeformableSurfels - n < budget.splits)
            stop = n;
    } catch (const std::bad_alloc&) {
        // Every split is whole or not made at all: the model is valid, only less refined.
        outOfMemory = true;
    }
    result.splits = nOfDeformableSurfels - n;
    if (stop != n)
        result.end = outOfMemory ? ResamplingEnd::byMemory : ResamplingEnd::byGrowth;
    return result;
}

// A pass splits each record at most once, so the records double at most once in it.
DeformerEngine::SplitBudget DeformerEngine::splitBudget() const
{
    // Zombies shown are a display, not growth.
    const std::size_t size = surfelCollection->getNofSurfels() - surfelCollection->getNofZombies();
    const std::size_t base = object && object->getBaseSize() > 0 ? object->getBaseSize() : size;
    const std::size_t cap = std::size_t(maximumGrowth) * base;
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
