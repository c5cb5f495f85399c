// libFuzzer entry points for the LAS importer.
#include "ImporterHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initialiseImporterHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzImporter(data, size, "input.las");
}
