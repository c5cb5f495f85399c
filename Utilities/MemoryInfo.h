#pragma once

#include <cstddef>

// How much more memory this process can take without the system running short: the smallest of
// what the system reports as available, what its control group (a container's limit) and what its
// address-space limit (ulimit -v) leave. Edits
// that grow a model ask before they grow it, so that they stop with a message instead of ending
// the process.
class MemoryInfo
{
public:
    static std::size_t getAvailableBytes();
};
