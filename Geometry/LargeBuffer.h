#pragma once

#include "HugePages.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

// An array that a parallel loop fills: std::vector would first zero it on one thread. Its
// elements start uninitialised; it lives in huge pages where it is large.
template <class T>
class LargeBuffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit LargeBuffer(std::size_t n) : values(n ? static_cast<T*>(HugePages::allocate(n * sizeof(T))) : nullptr), count(n) {}

    T* data() { return values.get(); }
    const T* data() const { return values.get(); }
    std::size_t size() const { return count; }
    T& operator[](std::size_t i) { return values[i]; }
    const T& operator[](std::size_t i) const { return values[i]; }

private:
    struct Free
    {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> values;
    std::size_t count;
};
