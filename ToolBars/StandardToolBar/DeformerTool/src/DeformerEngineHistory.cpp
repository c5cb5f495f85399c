// The engine and the edit history: what a step changed in the engine's state is noted as it
// happens, taken with the step, and followed back and forth by its undo and redo.
// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeformerEngine.h"

#include "DeformerChange.h"
#include "SurfelCollection.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// States are numbered across all engines, so that a change never matches another engine's state.
std::uint64_t newStateNumber()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

bool DeformerEngine::isRecording() const
{
    return SurfelCollection::isRecording() && surfelCollection && surfelCollection->isRecorded();
}

DeformerChange& DeformerEngine::noteChange()
{
    if (!noted) {
        noted = std::make_unique<DeformerChange>();
        noted->stateBefore = state;
        noted->nOfRecordsBefore = nOfDeformableSurfels;
        noted->functionBefore = blendingFunction;
        state = newStateNumber();
    }
    return *noted;
}

// A step that moves the originals keeps them as they were before its first move.
void DeformerEngine::noteOriginalsChange()
{
    if (!originalPositions || !isRecording())
        return;
    DeformerChange& change = noteChange();
    if (change.originalPositions)
        return;
    std::unique_ptr<Vector3D[]> copy(new Vector3D[nOfOriginals]);
    const Vector3D* from = originalPositions.get();
    tbb::parallel_for(tbb::blocked_range<unsigned int>(0, nOfOriginals, 65536),
                      [&](const tbb::blocked_range<unsigned int>& range) {
                          std::copy(from + range.begin(), from + range.end(), copy.get() + range.begin());
                      });
    change.originalPositions = std::move(copy);
    change.nOfOriginals = nOfOriginals;
}

// What came before cannot be followed to any more: the change noted so far says so and lets go
// of what it kept.
void DeformerEngine::startNewState()
{
    state = newStateNumber();
    if (!noted)
        return;
    noted->crossesSetUp = true;
    noted->rewrittenRecords = {};
    noted->originalPositions.reset();
}

std::unique_ptr<DeformerChange> DeformerEngine::takeChange()
{
    std::unique_ptr<DeformerChange> change = std::move(noted);
    if (!deformableSurfels)
        return nullptr;
    if (!change) {
        // Nothing changed: the state before is the state after.
        change = std::make_unique<DeformerChange>();
        change->stateBefore = state;
        change->nOfRecordsBefore = nOfDeformableSurfels;
        change->functionBefore = blendingFunction;
    }
    change->stateAfter = state;
    change->nOfRecordsAfter = nOfDeformableSurfels;
    change->functionAfter = blendingFunction;
    change->rewrittenRecords.shrink_to_fit();
    return change;
}

bool DeformerEngine::followChange(DeformerChange& change, bool undoing)
{
    if (change.crossesSetUp || !deformableSurfels || state != (undoing ? change.stateAfter : change.stateBefore))
        return false;
    std::vector<DeformableSurfel>& records = *deformableSurfels;
    // The records the step added stay in the vector past the live ones until a later step splits
    // again, and a later step has dropped this one's redo.
    if (records.size() < std::max(change.nOfRecordsBefore, change.nOfRecordsAfter))
        return false;
    // Splits grew the list of halves with the records.
    if (!change.rewrittenRecords.empty() && halfOf.size() < records.size())
        return false;
    if (change.originalPositions && (!originalPositions || change.nOfOriginals != nOfOriginals))
        return false;
    noted.reset();

    // A record split twice in the step comes twice: undone last split first.
    std::vector<DeformerChange::RewrittenRecord>& rewritten = change.rewrittenRecords;
    const auto exchange = [&](DeformerChange::RewrittenRecord& kept) {
        std::swap(records[kept.index], kept.record);
        std::swap(halfOf[kept.index], kept.halfOf);
    };
    if (undoing)
        std::for_each(rewritten.rbegin(), rewritten.rend(), exchange);
    else
        std::for_each(rewritten.begin(), rewritten.end(), exchange);
    nOfDeformableSurfels = undoing ? change.nOfRecordsBefore : change.nOfRecordsAfter;
    if (change.originalPositions)
        std::swap(originalPositions, change.originalPositions);

    const BlendingFunction function = undoing ? change.functionBefore : change.functionAfter;
    if (function != blendingFunction)
        recomputeBlendValues(function);
    state = undoing ? change.stateBefore : change.stateAfter;
    return true;
}
