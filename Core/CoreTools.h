#pragma once

class SelectionTool;

// Access to the editor's shared helpers.
class CoreTools
{
public:
    static CoreTools* getInstance();

    SelectionTool* getSelectionTool() const { return selectionTool; }

private:
    CoreTools();

    SelectionTool* selectionTool;
};
