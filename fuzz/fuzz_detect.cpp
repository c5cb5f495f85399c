// libFuzzer entry points for recognising a file's format by its contents, and the importer it picks.
#include "ImporterHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initialiseImporterHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No extension: the reader looks at the contents.
    return fuzzImporter(data, size, "input");
}
