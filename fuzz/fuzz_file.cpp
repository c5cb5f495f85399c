// libFuzzer entry points for reading a real file, as Open does.
#include "ImporterHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initialiseImporterHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzFileReading(data, size);
}
