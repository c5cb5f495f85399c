#pragma once

#include <cmath>
#include <cstdint>

// Four lanes of GCC's portable vector extension, for the renderers' projections that run on four
// surfels at a time. Comparisons give masks (-1 true, 0 false) that select with ?:, and NaN fails
// every comparison.
// The renderers' hottest loops are built twice, for processors with AVX2 (whose instructions take
// three operands, which saves copies) and for all others, and chosen when the library loads. Both
// run the same operations in the same order, and neither fuses multiplies with adds (the library
// is built with -ffp-contract=off), so frames come out the same to the bit on any processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FLOAT_LANES_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define FLOAT_LANES_ALSO_FOR_AVX2
#endif
// What such a loop calls must be inlined into it, to be built twice with it.
#define FLOAT_LANES_INLINE __attribute__((always_inline))

namespace FloatLanes {

using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
constexpr std::uint32_t lanes = 4;

inline Floats load(const float* p)
{
    Floats v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
void store(T* p, const V& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

inline Floats splat(float f)
{
    return Floats{f, f, f, f};
}

inline Floats squareRoot(Floats v)
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(v);
#else
    for (std::uint32_t i = 0; i < lanes; ++i)
        v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// floor for v >= 0, by truncation.
inline Ints floorOfPositive(Floats v)
{
    return __builtin_convertvector(v, Ints);
}

// ceil(v) = floor(v) + (floor(v) < v), for v >= 0; a true vector comparison is -1.
inline Ints ceilOfPositive(Floats v)
{
    const Ints floor = floorOfPositive(v);
    return floor - (__builtin_convertvector(floor, Floats) < v);
}

// True where v is neither infinite nor NaN.
inline Ints isFinite(Floats v)
{
    return (v - v) == 0.0f;
}

// True when any lane of the mask is.
inline bool anyOf(Ints mask)
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps(Floats(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// v where the mask is true, +0 elsewhere: one AND, where mask ? v : 0 takes three.
inline Floats onlyWhere(Ints mask, Floats v)
{
    return Floats(mask & Ints(v));
}

inline Floats absolute(Floats v)
{
    return Floats(Ints(v) & 0x7fffffff);
}

// Rows to columns: afterwards a holds the first lanes of a, b, c and d, b their second lanes, and so on.
template <class V>
void transpose(V& a, V& b, V& c, V& d)
{
    const V ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const V ab2 = __builtin_shufflevector(a, b, 2, 6, 3, 7), cd2 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab2, cd2, 0, 1, 4, 5), d = __builtin_shufflevector(ab2, cd2, 2, 3, 6, 7);
}

} // namespace FloatLanes
