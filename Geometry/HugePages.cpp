/*
 * Page-aligned allocation and advice to the kernel; outside Linux the advice does nothing.
 */
#include "HugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

void HugePages::advise([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
{
#ifdef __linux__
    // Begin rounds up and end rounds down, so memory of neighbours is not touched: 4 MiB starting
    // at 1 MiB leaves only the page from 2 to 4 MiB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / pageSize * pageSize;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void* HugePages::allocate(std::size_t bytes)
{
    void* p = nullptr;
    if (bytes >= 2 * pageSize) {
        // The size is rounded up because aligned_alloc wants a multiple of the alignment: 5 MiB
        // becomes 6.
        p = std::aligned_alloc(pageSize, (bytes + pageSize - 1) / pageSize * pageSize);
        if (p)
            advise(p, bytes);
    } else {
        // malloc(0) may return null, which would look like a failure below.
        p = std::malloc(std::max<std::size_t>(bytes, 1));
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}
