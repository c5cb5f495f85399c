#pragma once

#include <cstddef>
#include <vector>

// Large arrays in huge pages where the system offers them: a million points take tens of
// thousands of small pages, and faulting them in costs more than some of the passes.
class HugePages
{
public:
    static constexpr std::size_t pageSize = std::size_t(2) << 20;

    // Asks for huge pages over the whole pages inside [p, p + bytes).
    static void advise(void* p, std::size_t bytes);
    // bytes of uninitialised memory, page aligned from two huge pages on; released with std::free.
    // Throws std::bad_alloc.
    static void* allocate(std::size_t bytes);

    // Sizes an array that is about to be filled, in huge pages where it can.
    template <class T>
    static void resize(std::vector<T>& values, std::size_t n)
    {
        values.reserve(n);
        advise(values.data(), n * sizeof(T));
        values.resize(n);
    }
};
