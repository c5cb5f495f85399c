// One deformation step: every deformable surfel moved by the handle's step, weighted by its blend
// values, and the blending pass that turns field values into those weights.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerEngine.h"

#include "DeformationLanes.h"
#include "FloatLanes.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

// What a step that lists the records it leaves stretched fills in: one list per block of
// recordsPerTask records, each in record order, so that the lists joined in block order are in
// record order whatever thread moved which block.
struct StretchListing
{
    float squaredMaxAspectRatio;
    std::vector<std::vector<unsigned int>> perBlock;
    std::atomic<bool> outOfMemory{false};
};

namespace {

using namespace DeformationLanes;
using FloatLanes::Floats;
using FloatLanes::nOfLanes;

// Records per task: enough to hide the scheduling, few enough to balance a small model's step.
constexpr std::size_t recordsPerTask = 2048;

// A record's three blend values are read as four floats; the fourth lies inside the record.
static_assert(offsetof(DeformableSurfel, blendValues) + 4 * sizeof(float) <= sizeof(DeformableSurfel));

// Out of line and without exceptions: the step's loop goes on moving surfels whatever the list
// could keep.
__attribute__((noinline)) void noteStretched(std::vector<unsigned int>& list, std::size_t index,
                                             std::atomic<bool>& outOfMemory) noexcept
{
    try {
        list.push_back(unsigned(index));
    } catch (const std::bad_alloc&) {
        outOfMemory.store(true, std::memory_order_relaxed);
    }
}

// Which lanes hold an ellipse stretched beyond the limit, with the arithmetic of squaredStretchOf
// in the same order, so that a lane decides as DeformableSurfel::isStretched does on the stored axes.
template <class V>
FLOAT_LANES_INLINE inline FloatLanes::MaskOf<V> stretchedLanes(const LanePoint<V>& a1, const LanePoint<V>& a2,
                                                               float squaredMaxAspectRatio)
{
    const V q1 = dot(a1, a1);
    const V q2 = dot(a2, a2);
    const V qMax = q1 > q2 ? q1 : q2;
    const V qMin = q1 < q2 ? q1 : q2;
    const V c = dot(a1, a2);
    return qMax / (qMin - c * c / qMax) > FloatLanes::splat<V>(squaredMaxAspectRatio);
}

// The turns of the three points of every lane of a batch; one pair of sine and cosine serves the
// whole batch when all its blend values are alike.
template <class V>
struct BatchTurns
{
    Turn<V> one, two, three;
};

template <class V>
FLOAT_LANES_INLINE inline BatchTurns<V> turnsOf(V weightOne, V weightTwo, V weightThree, const HandleTransformation& step)
{
    if (allLanesAlike(weightOne, weightTwo, weightThree)) {
        const Turn<float> t = turnOf(weightOne[0], step);
        const Turn<V> all{FloatLanes::splat<V>(t.c), FloatLanes::splat<V>(t.s)};
        return {all, all, all};
    }
    return {turnOf(weightOne, step), turnOf(weightTwo, step), turnOf(weightThree, step)};
}

// Moves the surfels of records[0, n), n <= the number of lanes, lane j for record j, and the first
// nOfOriginals of originals[0, n), the saved originals paired with the records, by the weight and
// turn of their record's position. The surfels are collection's, announced to the edit history as
// the Scene's setters would (lastChunk as SurfelCollection::willChange takes it). A surfel's position, normal and axes are read and
// written as three vectors of four floats each, transposed to and from the lanes, wherever the
// surfels lie. Each surfel belongs to one record, so batches can move their surfels in parallel.
// With a listing, the records of the batch whose surfels it leaves stretched are appended to
// stretched as first + j.
template <class V, bool rotate, bool translate>
FLOAT_LANES_INLINE inline void deformBatch(SurfelCollection* collection, std::uint32_t& lastChunk,
                                           const DeformableSurfel* records, std::uint32_t n, Vector3D* originals,
                                           std::size_t nOfOriginals, const HandleTransformation& step,
                                           const LaneStep<V>& laneStep, StretchListing* listing, std::size_t first,
                                           std::vector<unsigned int>* stretched)
{
    constexpr std::uint32_t lanes = nOfLanes<V>;
    // Lanes past n repeat the last record; they are computed but never stored.
    const float* weights[lanes];
    const float* geometry[lanes];
#pragma GCC unroll 8
    for (std::uint32_t j = 0; j < lanes; ++j) {
        const DeformableSurfel& record = records[j < n ? j : n - 1];
        weights[j] = record.blendValues;
        geometry[j] = static_cast<const SurfelInterface*>(record.surfel)->getGeometry();
    }
    V weightOne, weightTwo, weightThree, unused;
    FloatLanes::loadColumns(weights, 0, weightOne, weightTwo, weightThree, unused);
    // Before the points: the calls of the sines and cosines would have to save them.
    BatchTurns<V> turns{};
    if constexpr (rotate)
        turns = turnsOf(weightOne, weightTwo, weightThree, step);
    for (std::uint32_t j = 0; j < n && j < nOfOriginals; ++j)
        originals[j] = movePoint<rotate, translate>(originals[j], weightOne[j], Turn<float>{turns.one.c[j], turns.one.s[j]},
                                                    step);

    LanePoint<V> position, normal, axisOne, axisTwo;
    FloatLanes::loadColumns(geometry, 0, position.x, position.y, position.z, normal.x);
    FloatLanes::loadColumns(geometry, 4, normal.y, normal.z, axisOne.x, axisOne.y);
    FloatLanes::loadColumns(geometry, 8, axisOne.z, axisTwo.x, axisTwo.y, axisTwo.z);
    const LanePoint<V> tipOne = position + axisOne, tipTwo = position + axisTwo;

    position = movePoint<rotate, translate>(position, weightOne, turns.one, laneStep);
    // Each axis is carried as the difference of two moved points, so varying weights stretch it.
    axisOne = movePoint<rotate, translate>(tipOne, weightTwo, turns.two, laneStep) - position;
    axisTwo = movePoint<rotate, translate>(tipTwo, weightThree, turns.three, laneStep) - position;
    normal = unitNormalOf(axisOne, axisTwo);
    if (listing) {
        const auto lanesStretched = stretchedLanes(axisOne, axisTwo, listing->squaredMaxAspectRatio);
        for (std::uint32_t j = 0; j < n; ++j)
            if (lanesStretched[j])
                noteStretched(*stretched, first + j, listing->outOfMemory);
    }

    FloatLanes::transpose(position.x, position.y, position.z, normal.x);
    FloatLanes::transpose(normal.y, normal.z, axisOne.x, axisOne.y);
    FloatLanes::transpose(axisOne.z, axisTwo.x, axisTwo.y, axisTwo.z);
#pragma GCC unroll 8
    for (std::uint32_t j = 0; j < lanes; ++j) {
        if (j >= n)
            break;
        SurfelInterface* surfel = records[j].surfel;
        collection->willChange(surfel, lastChunk);
        float* out = surfel->getGeometry();
        FloatLanes::store(out, FloatLanes::rowOf(position.x, position.y, position.z, normal.x, j));
        FloatLanes::store(out + 4, FloatLanes::rowOf(normal.y, normal.z, axisOne.x, axisOne.y, j));
        FloatLanes::store(out + 8, FloatLanes::rowOf(axisOne.z, axisTwo.x, axisTwo.y, axisTwo.z, j));
    }
}

template <class V, bool rotate, bool translate>
FLOAT_LANES_INLINE inline void deformRange(SurfelCollection* collection, const DeformableSurfel* records,
                                           Vector3D* originals, std::size_t nOfOriginals, std::size_t begin,
                                           std::size_t end, const HandleTransformation& step,
                                           StretchListing* listing, std::vector<unsigned int>* stretched)
{
    const LaneStep<V> laneStep(step);
    std::uint32_t lastChunk = SurfelCollection::noChunk;
    for (std::size_t i = begin; i < end; i += nOfLanes<V>) {
        // Past the paired originals (or with none) there is no array to point into: a pointer
        // beyond its end, or an offset from null, is undefined even unread.
        const bool paired = i < nOfOriginals;
        deformBatch<V, rotate, translate>(collection, lastChunk, records + i,
                                          std::uint32_t(std::min<std::size_t>(nOfLanes<V>, end - i)),
                                          paired ? originals + i : nullptr, paired ? nOfOriginals - i : 0, step, laneStep,
                                          listing, i, stretched);
    }
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
template <bool rotate, bool translate>
__attribute__((target("avx2"))) void deformRangeEightAtATime(SurfelCollection* collection,
                                                             const DeformableSurfel* records, Vector3D* originals,
                                                             std::size_t nOfOriginals, std::size_t begin,
                                                             std::size_t end, const HandleTransformation& step,
                                                             StretchListing* listing,
                                                             std::vector<unsigned int>* stretched)
{
    deformRange<FloatLanes::Floats8, rotate, translate>(collection, records, originals, nOfOriginals, begin, end, step,
                                                        listing, stretched);
}
#endif

// Blocks of recordsPerTask records, so that a listing has one list per block.
template <bool rotate, bool translate>
void deformRecords(SurfelCollection* collection, const DeformableSurfel* records, std::size_t nOfRecords,
                   Vector3D* originals, std::size_t nOfOriginals, const HandleTransformation& step,
                   [[maybe_unused]] bool eightLanes, StretchListing* listing)
{
    const std::size_t nOfBlocks = (nOfRecords + recordsPerTask - 1) / recordsPerTask;
    const auto moveBlock = [&](std::size_t b) {
        const std::size_t begin = b * recordsPerTask, end = std::min(nOfRecords, begin + recordsPerTask);
        std::vector<unsigned int>* stretched = listing ? &listing->perBlock[b] : nullptr;
#if FLOAT_LANES_HAVE_AVX2_BUILD
        if (eightLanes)
            return deformRangeEightAtATime<rotate, translate>(collection, records, originals, nOfOriginals, begin, end,
                                                              step, listing, stretched);
#endif
        deformRange<Floats, rotate, translate>(collection, records, originals, nOfOriginals, begin, end, step, listing,
                                               stretched);
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfBlocks), [&](const tbb::blocked_range<std::size_t>& blocks) {
        for (std::size_t b = blocks.begin(); b != blocks.end(); ++b)
            moveBlock(b);
    });
}

// Calls run(rotate, translate) with the step's two switches as std::bool_constant.
template <class Run>
decltype(auto) withSwitchesOf(const HandleTransformation& step, Run&& run)
{
    if (step.rotationEnabled)
        return step.translationEnabled ? run(std::true_type{}, std::true_type{}) : run(std::true_type{}, std::false_type{});
    return step.translationEnabled ? run(std::false_type{}, std::true_type{}) : run(std::false_type{}, std::false_type{});
}

} // namespace

bool DeformerEngine::eightLaneSteps = true;

Vector3D transformPoint(Vector3D point, float blendValue, HandleTransformation step)
{
    const Turn<float> turn = step.rotationEnabled ? turnOf(blendValue, step) : Turn<float>{};
    return withSwitchesOf(step, [&](auto rotate, auto translate) {
        return movePoint<rotate, translate>(point, blendValue, turn, step);
    });
}

void DeformerEngine::refreshBlendValues(BlendingFunction function)
{
    if (function == blendingFunction)
        return;
    if (isRecording() && deformableSurfels)
        noteChange();
    recomputeBlendValues(function);
}

void DeformerEngine::recomputeBlendValues(BlendingFunction function)
{
    blendingFunction = function;
    if (function == NO_BLENDING_FUNCTION || !deformableSurfels)
        return;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, deformableSurfels->size());
    DeformableSurfel* records = deformableSurfels->data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nOfRecords, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            for (int j = 0; j < 3; ++j)
                records[i].blendValues[j] = blendingFunctionValue(function, records[i].fieldValues[j]);
    });
}

void DeformerEngine::applyStep(const HandleTransformation& step)
{
    moveRecords(step, nullptr);
}

bool DeformerEngine::applyStepListingStretched(const HandleTransformation& step, float squaredMaxAspectRatio,
                                               std::vector<unsigned int>& stretched)
{
    StretchListing listing;
    listing.squaredMaxAspectRatio = squaredMaxAspectRatio;
    try {
        const std::size_t n = deformableSurfels ? std::min<std::size_t>(nOfDeformableSurfels, deformableSurfels->size()) : 0;
        listing.perBlock.resize((n + recordsPerTask - 1) / recordsPerTask);
    } catch (const std::bad_alloc&) {
        moveRecords(step, nullptr);
        return false;
    }
    moveRecords(step, &listing);
    if (listing.outOfMemory.load(std::memory_order_relaxed))
        return false;
    try {
        std::size_t total = 0;
        for (const std::vector<unsigned int>& block : listing.perBlock)
            total += block.size();
        stretched.clear();
        stretched.reserve(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const std::vector<unsigned int>& block : listing.perBlock)
        stretched.insert(stretched.end(), block.begin(), block.end());
    return true;
}

void DeformerEngine::moveRecords(const HandleTransformation& step, StretchListing* listing)
{
    if (!deformableSurfels)
        return;
    const std::vector<DeformableSurfel>& records = *deformableSurfels;
    const std::size_t nOfRecords = std::min<std::size_t>(nOfDeformableSurfels, records.size());
    const std::size_t nOfPairedOriginals = originalPositions ? std::min<std::size_t>(nOfOriginals, nOfRecords) : 0;
    if (nOfPairedOriginals > 0)
        noteOriginalsChange();
    withSwitchesOf(step, [&](auto rotate, auto translate) {
        deformRecords<rotate, translate>(surfelCollection, records.data(), nOfRecords, originalPositions.get(),
                                         nOfPairedOriginals, step, eightLaneSteps && FloatLanes::haveEightLanes(),
                                         listing);
    });
}
