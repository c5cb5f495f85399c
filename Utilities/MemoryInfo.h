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
    // The memory of the machine, or less when the control group is limited to less: what budgets
    // that follow the machine are a share of. 0 when the system does not say.
    static std::size_t getTotalBytes();
};
