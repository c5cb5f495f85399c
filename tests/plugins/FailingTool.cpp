// A plug-in that fails as it creates its tool, the way its build says: by throwing
// (FAILING_TOOL_THROWS) or by ending the process (a crash in the plug-in's code).
#include "ToolInterface.h"

#include <cstdlib>
#include <stdexcept>

extern "C" {
Q_DECL_EXPORT const char* getToolName()
{
    return "FailingTool";
}

Q_DECL_EXPORT ToolInterface* createTool()
{
#ifdef FAILING_TOOL_THROWS
    throw std::runtime_error("the probe will not start");
#else
    std::abort();
#endif
}
}
