// libFuzzer entry points for scripted sessions: single lines and whole scripts.
#include "ScriptHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    initialiseScriptHarness((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzScript(data, size);
}
