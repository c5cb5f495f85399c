#pragma once

#include <cmath>
#include <cstddef>

// Four floats in one register, with GCC's portable vector extension: + - * / and the comparisons
// work lane by lane, and IEEE arithmetic rounds every lane as it rounds a float alone, so four
// values computed at once are, bit for bit, the four computed one after the other.
using FloatLanes = float __attribute__((vector_size(16)));
constexpr std::size_t nOfFloatLanes = 4;

// f in every lane.
inline FloatLanes splat(float f)
{
    return FloatLanes{f, f, f, f};
}

// The square root of every lane, correctly rounded as std::sqrt's.
inline FloatLanes squareRoot(FloatLanes v)
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(v);
#else
    for (std::size_t i = 0; i < nOfFloatLanes; ++i)
        v[i] = std::sqrt(v[i]);
    return v;
#endif
}
