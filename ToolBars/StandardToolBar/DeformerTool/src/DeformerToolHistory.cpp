// The tool and the edit history: what a step changed in the engine goes with the step, and an undo
// or redo of that step takes the engine along instead of setting it up again.
#include "DeformerTool.h"

#include "DeformerChange.h"
#include "OrthoMapper.h"

std::unique_ptr<ToolChange> DeformerTool::takeToolChange()
{
    return engine.takeChange();
}

// The model is already back where the change starts or ends; zombies shown follow the originals.
bool DeformerTool::followToolChange(ToolChange& change, bool undoing)
{
    auto* ours = dynamic_cast<DeformerChange*>(&change);
    if (!ours || !orthoMapper || !recordsAreCurrent() || !engine.followChange(*ours, undoing))
        return false;
    if (engine.hasZombies())
        showZombiesAfresh();
    return true;
}
