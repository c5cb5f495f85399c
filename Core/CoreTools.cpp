/*
 * Creates the shared SelectionTool together with the single instance, on first use.
 */
#include "CoreTools.h"

#include "SelectionTool.h"

CoreTools::CoreTools() : selectionTool(new SelectionTool()) {}

CoreTools* CoreTools::getInstance()
{
    static CoreTools* instance = new CoreTools();
    return instance;
}
