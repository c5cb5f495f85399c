// The engine's set-up: records and blending field from the object's selections; releasing them,
// and the set-up shape brought back.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include "DeformerEngine.h"

#include "CoreTools.h"
#include "DeformerChange.h"
#include "HundredthsPass.h"
#include "NeighbourHood.h"
#include "Object.h"
#include "SelectionTool.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using SurfelList = SelectionTool::SurfelList;

void copyPositions(const SurfelList& surfels, Vector3D* positions)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surfels.size(), 16384),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              positions[i] = surfels[i]->getPosition();
                      });
}

// Record i for surfels[i], field and blend values 0 until they are known; the box around the
// records' positions.
BlendingField::Bounds fillRecords(const SurfelList& surfels, DeformableSurfel* records)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, surfels.size(), 4096), BlendingField::Bounds{},
        [&](const tbb::blocked_range<std::size_t>& range, BlendingField::Bounds bounds) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                SurfelInterface* surfel = surfels[i];
                records[i] = DeformableSurfel{surfel, {0.0f, 0.0f, 0.0f}, surfel->getPosition(),
                                              surfel->getTangentAxisOne(), surfel->getTangentAxisTwo(),
                                              {0.0f, 0.0f, 0.0f}};
                bounds.add(records[i].position);
            }
            return bounds;
        },
        [](BlendingField::Bounds a, const BlendingField::Bounds& b) {
            a.add(b);
            return a;
        });
}

std::vector<Vector3D> positionsOf(const SurfelList& surfels)
{
    std::vector<Vector3D> positions(surfels.size());
    copyPositions(surfels, positions.data());
    return positions;
}

// The field at the records' positions and axis tips, the twelve points of four records in three
// lookups of four.
void lookUpFieldValues(const BlendingField& field, DeformableSurfel* records, unsigned int begin, unsigned int end)
{
    const auto pointsOf = [](const DeformableSurfel& r, Vector3D* points) {
        points[0] = r.position;
        points[1] = r.position + r.axisOne;
        points[2] = r.position + r.axisTwo;
    };
    unsigned int i = begin;
    for (; i + 4 <= end; i += 4) {
        Vector3D points[12];
        float values[12];
        for (unsigned int j = 0; j < 4; ++j)
            pointsOf(records[i + j], points + 3 * j);
        for (unsigned int c = 0; c < 12; c += 4)
            field.getFourValues(points + c, values + c);
        for (unsigned int j = 0; j < 4; ++j)
            std::copy(values + 3 * j, values + 3 * j + 3, records[i + j].fieldValues);
    }
    for (; i < end; ++i) {
        Vector3D points[3];
        pointsOf(records[i], points);
        for (int k = 0; k < 3; ++k)
            records[i].fieldValues[k] = field.getValue(points[k]);
    }
}

bool reachProgress(const DeformerEngine::Progress& progress, int percent)
{
    return !progress || progress(std::uint64_t(percent), 100);
}

// Runs body(range) over [0, n) on all threads, in blocks of blockSize at most, and moves the
// progress from start towards start + span once per hundredth of [0, n) (with fewer than a hundred,
// once per record), as far as the first record of that hundredth, as soon as all of it ran. False
// once the progress asked to stop. Only this thread reports.
template <class Body>
bool forAllWithProgress(const DeformerEngine::Progress& progress, unsigned int n, unsigned int blockSize, int start,
                        int span, const Body& body)
{
    return HundredthsPass(n, blockSize).run(body, [&](unsigned int begin) {
        return reachProgress(progress, start + int(float(span) * float(begin) / float(n)));
    });
}

} // namespace

DeformerEngine::DeformerEngine() : state(0)
{
    startNewState();
}

// The editor may close with zombies shown: the model keeps none.
DeformerEngine::~DeformerEngine()
{
    removeZombies();
}

DeformerEngine::SetUpResult DeformerEngine::setUp(Object* object, unsigned int requestedNeighbours,
                                                  const Progress& progress)
{
    SetUpResult result = SetUpResult::ready;
    if (!setUpRecords(object, requestedNeighbours, progress, result))
        releaseRecords();
    return result;
}

// The set-up changes nothing in the model: a stop between its stages leaves the engine without
// records, as before a first set-up.
bool DeformerEngine::setUpRecords(Object* object, unsigned int requestedNeighbours, const Progress& progress,
                                  SetUpResult& result)
{
    // Zombies are no part of the model: none may become a record.
    removeZombies();
    startNewState();
    blendingFunction = NO_BLENDING_FUNCTION;
    this->object = object;
    surfelCollection = object->getSurfelCollection();

    // All the lists the set-up needs from one walk over the surfels; the host keeps them until the
    // selections change, which the set-up does not do. Every surfel without the first selection
    // deforms.
    SelectionTool* selectionTool = CoreTools::getInstance()->getSelectionTool();
    SurfelList& deformable = deformableList;
    deformable.clear();
    const std::vector<const SurfelList*> regions = selectionTool->getSelections({1, 2, 4}, &deformable, 1);
    const SurfelList& zeroRegion = *regions[0];
    const SurfelList& oneRegion = *regions[1];
    const SurfelList& thirdSelection = *regions[2];
    nOfDeformableSurfels = static_cast<unsigned int>(deformable.size());

    if (deformable.empty())
        result = SetUpResult::noDeformRegion;
    else if (zeroRegion.empty())
        result = SetUpResult::noZeroRegion;
    else if (oneRegion.empty())
        result = SetUpResult::noOneRegion;
    // The records of an earlier set-up belong to another selection and must not be used.
    if (result != SetUpResult::ready)
        return false;
    result = SetUpResult::stopped;
    if (!reachProgress(progress, 10))
        return false;

    // Each search is gone before its replacement is allocated: a set-up refused for lack of
    // memory leaves nothing that points at freed memory.
    releaseSearches();
    blendingField.reset();
    reachProgress(progress, 15);

    // The records replace the earlier set-up's; their storage is kept, so that setting up again
    // (every activation, every change of the active object) does not pay for fresh pages. Every
    // field of every record is written below, so only records beyond the kept ones start as zeros.
    const unsigned int n = nOfDeformableSurfels;
    if (!deformableSurfels)
        deformableSurfels = std::make_unique<std::vector<DeformableSurfel>>();
    if (deformableSurfels->capacity() < n)
        deformableSurfels->clear();
    deformableSurfels->resize(n);
    // No record is a half yet; the list grows with the first split.
    halfOf = {};
    DeformableSurfel* records = deformableSurfels->data();

    // The two searches, and the records with the box around them, at once: the builds of the
    // searches leave cores waiting on the splits of their largest ranges, which the copying takes
    // up. Then the field, which needs all three.
    std::unique_ptr<Vector3D[]> zeroPositions(new Vector3D[zeroRegion.size()]);
    std::unique_ptr<NeighbourHood> zeroSearch, oneSearch;
    BlendingField::Bounds bounds;
    tbb::parallel_invoke(
        [&] {
            copyPositions(zeroRegion, zeroPositions.get());
            zeroSearch = std::make_unique<NeighbourHood>(zeroPositions.get(), unsigned(zeroRegion.size()), 10);
        },
        [&] {
            // The search reads the points it was built on for as long as it lives.
            oneRegionPositions.resize(oneRegion.size());
            copyPositions(oneRegion, oneRegionPositions.data());
            oneSearch = std::make_unique<NeighbourHood>(oneRegionPositions.data(), unsigned(oneRegion.size()), 10);
        },
        [&] { bounds = fillRecords(deformable, records); });
    zeroRegionPositions = std::move(zeroPositions);
    zeroRegionNeighbourHood = std::move(zeroSearch);
    oneRegionNeighbourHood = std::move(oneSearch);
    if (!reachProgress(progress, 20))
        return false;

    nOfBlendingNeighbours = std::max(requestedNeighbours, 1u);
    if (zeroRegion.size() < nOfBlendingNeighbours)
        nOfBlendingNeighbours = unsigned(zeroRegion.size());
    if (oneRegion.size() < nOfBlendingNeighbours)
        nOfBlendingNeighbours = unsigned(oneRegion.size());
    zeroRegionNeighbourHood->setNofNeighbours(nOfBlendingNeighbours);
    oneRegionNeighbourHood->setNofNeighbours(nOfBlendingNeighbours);
    blendingField = std::make_unique<BlendingField>(bounds, std::min(n, 35u), zeroRegionNeighbourHood.get(),
                                                    oneRegionNeighbourHood.get());
    if (!reachProgress(progress, 25))
        return false;

    const BlendingField* field = blendingField.get();
    if (!forAllWithProgress(progress, n, 1024, 25, 50, [&](const tbb::blocked_range<unsigned int>& range) {
            lookUpFieldValues(*field, records, range.begin(), range.end());
        }))
        return false;

    if (!thirdSelection.empty() && !attenuateBlendValues(n, thirdSelection, progress))
        return false;
    result = SetUpResult::ready;
    return true;
}

// The blend values scaled by the records' distance sums to the third selection, normalised to
// [0, 1]. They are overwritten by the blending pass that the first deformation step runs (the
// set-up resets the function code), so the factors do not reach the deformation. False when it
// was stopped.
bool DeformerEngine::attenuateBlendValues(unsigned int nOfRecords, const std::vector<SurfelInterface*>& thirdSelection,
                                          const Progress& progress)
{
    const std::vector<Vector3D> positions = positionsOf(thirdSelection);
    NeighbourHood neighbourHood(positions.data(), unsigned(positions.size()), 10);
    neighbourHood.setNofNeighbours(nOfBlendingNeighbours);
    const auto distanceSum = [&neighbourHood](const Vector3D& point, Neighbours& neighbours) {
        neighbourHood.findNeighbours(point, neighbours);
        float sum = 0.0f;
        for (unsigned int j = 0; j < neighbours.size(); ++j)
            sum += std::sqrt(neighbours.getSquaredDistance(j));
        return sum;
    };

    // The largest of the sums is the same whichever order they are compared in.
    DeformableSurfel* records = deformableSurfels->data();
    tbb::combinable<float> largestSums([] { return 0.0f; });
    const bool completed = forAllWithProgress(progress, nOfRecords, 64, 75, 20, [&](const tbb::blocked_range<unsigned int>& range) {
        Neighbours neighbours;
        float& largestSum = largestSums.local();
        for (unsigned int i = range.begin(); i != range.end(); ++i) {
            DeformableSurfel& record = records[i];
            const float sums[3] = {distanceSum(record.position, neighbours),
                                   distanceSum(record.position + record.axisOne, neighbours),
                                   distanceSum(record.position + record.axisTwo, neighbours)};
            for (int j = 0; j < 3; ++j) {
                record.blendValues[j] *= sums[j];
                largestSum = std::max(largestSum, sums[j]);
            }
        }
    });
    if (!completed)
        return false;
    const float largestSum = largestSums.combine([](float a, float b) { return std::max(a, b); });
    // All records on the selection itself: every sum is 0 and so is every factor.
    if (!(largestSum > 0.0f) || !std::isfinite(largestSum))
        return true;
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, nOfRecords, 16384),
                      [&](const tbb::blocked_range<unsigned int>& range) {
                          for (unsigned int i = range.begin(); i != range.end(); ++i)
                              for (float& value : records[i].blendValues)
                                  value /= largestSum;
                      });
    return true;
}

void DeformerEngine::releaseRecords()
{
    // Entry i of the originals belongs to record i.
    releaseOriginals();
    deformableSurfels.reset();
    halfOf = {};
    blendingField.reset();
    startNewState();
}

void DeformerEngine::releaseSearches()
{
    zeroRegionNeighbourHood.reset();
    zeroRegionPositions.reset();
    oneRegionNeighbourHood.reset();
    oneRegionPositions = std::vector<Vector3D>();
}

bool DeformerEngine::isSetUpOn(const SurfelCollection* collection) const
{
    return deformableSurfels && collection && collection == surfelCollection;
}

// All three arrays or none: the originals are either complete or absent.
void DeformerEngine::saveOriginals()
{
    releaseOriginals();
    const unsigned int n = deformableSurfels ? nOfDeformableSurfels : 0;
    std::unique_ptr<Vector3D[]> positions(new Vector3D[n]);
    std::unique_ptr<Vector3D[]> saved(new Vector3D[n]);
    std::unique_ptr<QRgb[]> colors(new QRgb[n]);
    const DeformableSurfel* records = n ? deformableSurfels->data() : nullptr;
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, n, 16384), [&](const tbb::blocked_range<unsigned int>& range) {
        for (unsigned int i = range.begin(); i != range.end(); ++i) {
            const SurfelInterface* surfel = records[i].surfel;
            positions[i] = saved[i] = surfel->getPosition();
            colors[i] = surfel->getDiffuseColor();
        }
    });
    originalPositions = std::move(positions);
    savedOriginalPositions = std::move(saved);
    originalColors = std::move(colors);
    nOfOriginals = n;
    // Every live record has an original of its own now.
    std::fill(halfOf.begin(), halfOf.end(), notAHalf);
    startNewState();
}

bool DeformerEngine::releaseOriginals()
{
    const bool hadZombies = removeZombies();
    if (originalPositions || nOfOriginals)
        startNewState();
    originalPositions.reset();
    savedOriginalPositions.reset();
    originalColors.reset();
    nOfOriginals = 0;
    return hadZombies;
}

// The originals go back to where they were saved with the surface, so that colours interpolated
// afterwards come from the right places and zombies show the restored shape.
void DeformerEngine::restoreSetUpShape()
{
    if (!deformableSurfels)
        return;
    DeformableSurfel* records = deformableSurfels->data();
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, nOfDeformableSurfels, 16384),
                      [records](const tbb::blocked_range<unsigned int>& range) {
                          for (unsigned int i = range.begin(); i != range.end(); ++i)
                              records[i].restoreSurfel();
                      });
    if (savedOriginalPositions) {
        noteOriginalsChange();
        std::copy(savedOriginalPositions.get(), savedOriginalPositions.get() + nOfOriginals, originalPositions.get());
    }
    if (!zombies.empty())
        showZombies();
}
