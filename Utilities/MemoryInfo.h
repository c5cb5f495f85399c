#pragma once

#include <cstddef>

// How much more memory this process can take without the system running short: the smaller of
// what the system reports as available and what the process's address-space limit leaves. Edits
// that grow a model ask before they grow it, so that they stop with a message instead of ending
// the process.
class MemoryInfo
{
public:
    static std::size_t getAvailableBytes();
};
