#pragma once

#include <cstddef>

// What one step of the edit history changed in a tool's own state (a deformer's records, say), as
// the tool describes it. The history keeps it with the step and hands it back to the same tool when
// the step is undone or redone; only the tool knows what is inside.
class ToolChange
{
public:
    virtual ~ToolChange();

    // The memory that keeping the change costs; it counts in the step's share of the history's budget.
    virtual std::size_t getBytes() const = 0;
};
