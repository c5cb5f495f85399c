#pragma once

#include "BlendingField.h"
#include "DeformableSurfel.h"
#include "ToolChange.h"
#include "Vector3D.h"

#include <cstdint>
#include <memory>
#include <vector>

// What one step changed in a deformer engine's state: the engine's state before and after it, the
// records that splits rewrote (their contents before each split, in the order of the splits), the
// number of live records, the originals' positions before the step (when it moved them) and the
// blending function. Records added by splits stay in the engine's vector past the live ones, so a
// redo finds them there. Following the change back and forth exchanges the kept contents with the
// engine's, so the same change serves the undo and the redo.
class DeformerChange : public ToolChange
{
public:
    std::size_t getBytes() const override
    {
        return sizeof(*this) + rewrittenRecords.capacity() * sizeof(RewrittenRecord)
            + (originalPositions ? std::size_t(nOfOriginals) * sizeof(Vector3D) : 0);
    }

private:
    friend class DeformerEngine;

    struct RewrittenRecord
    {
        unsigned int index;
        DeformableSurfel record;
        std::uint32_t halfOf;
    };

    std::uint64_t stateBefore = 0;
    std::uint64_t stateAfter = 0;
    // A set-up, or originals saved or dropped, came in the middle: nothing before can be followed.
    bool crossesSetUp = false;
    unsigned int nOfRecordsBefore = 0;
    unsigned int nOfRecordsAfter = 0;
    std::vector<RewrittenRecord> rewrittenRecords;
    std::unique_ptr<Vector3D[]> originalPositions;
    unsigned int nOfOriginals = 0;
    BlendingFunction functionBefore = NO_BLENDING_FUNCTION;
    BlendingFunction functionAfter = NO_BLENDING_FUNCTION;
};
