#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

// Lanes of GCC's portable vector extension, for the renderers' loops that run on several surfels or
// pixels at a time: four (Floats, Ints), or eight (Floats8, Ints8) where the processor has AVX2.
// Comparisons give masks (-1 true, 0 false) that select with ?:, and NaN fails every comparison.
//
// The hottest loops are built for processors with AVX2 as well as for all others, and the build
// that fits is chosen as the library loads (FLOAT_LANES_ALSO_FOR_AVX2) or when they run. Either
// build runs the same operations in the same order on every lane, and none fuses a multiply with an
// add (the library is built with -ffp-contract=off), so frames are the same to the bit on any
// processor. What such a loop calls must be inlined into it to be built with it (FLOAT_LANES_INLINE).
// A FLOAT_LANES_ALSO_FOR_AVX2 function is called from its own file only: clang 14 gives the
// dispatcher a name of its own there, which calls from other files do not reach.
#if defined(__x86_64__) && defined(__GNUC__)
#define FLOAT_LANES_HAVE_AVX2_BUILD 1
#define FLOAT_LANES_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define FLOAT_LANES_HAVE_AVX2_BUILD 0
#define FLOAT_LANES_ALSO_FOR_AVX2
#endif
#define FLOAT_LANES_INLINE __attribute__((always_inline))

// Eight lanes pass by value between functions that are always inlined, so the warning that AVX
// changes how they would be passed between separately built functions does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace FloatLanes {

// Whether this processor runs the eight-lane builds (FLOAT_LANES_ALSO_FOR_AVX2 and functions built
// with target("avx2")); asked once.
inline bool haveEightLanes()
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Unsigneds = std::uint32_t __attribute__((vector_size(16)));
using Unsigneds8 = std::uint32_t __attribute__((vector_size(32)));
constexpr std::uint32_t lanes = 4;

template <class V>
constexpr std::uint32_t nOfLanes = sizeof(V) / sizeof(float);
// The masks that comparisons of V give, and the integers of its width.
template <class V>
using MaskOf = decltype(V{} < V{});
// Unsigned integers of V's width, whose products wrap.
template <class V>
using UnsignedOf = std::conditional_t<sizeof(V) == 16, Unsigneds, Unsigneds8>;

template <class V = Floats>
FLOAT_LANES_INLINE inline V load(const float* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
FLOAT_LANES_INLINE inline void store(T* p, const V& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// By a shuffle of the first lane: gcc builds V{f, f, ...} of a value known only at run time lane
// by lane, in five or more instructions, where this takes one broadcast.
template <class V = Floats>
FLOAT_LANES_INLINE inline V splat(float f)
{
    const V first = {f};
    if constexpr (nOfLanes<V> == 4)
        return __builtin_shufflevector(first, first, 0, 0, 0, 0);
    else
        return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}

FLOAT_LANES_INLINE inline Floats squareRoot(Floats v)
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(v);
#else
    for (std::uint32_t i = 0; i < lanes; ++i)
        v[i] = std::sqrt(v[i]);
    return v;
#endif
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
// All eight lanes in one instruction, which needs a function built for AVX: eight lanes run only in
// functions built for AVX2, which inline this one (see lookUpEight for why it is only inline and
// takes references). Square roots are correctly rounded, so the lanes are those of four at a time.
__attribute__((target("avx"))) inline void squareRootEight(const Floats8& v, Floats8& root)
{
    root = __builtin_ia32_sqrtps256(v);
}
#endif

FLOAT_LANES_INLINE inline Floats8 squareRoot(Floats8 v)
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    Floats8 root;
    squareRootEight(v, root);
    return root;
#else
    const Floats low = squareRoot(Floats(__builtin_shufflevector(v, v, 0, 1, 2, 3)));
    const Floats high = squareRoot(Floats(__builtin_shufflevector(v, v, 4, 5, 6, 7)));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}

// floor for v >= 0, by truncation.
template <class V>
FLOAT_LANES_INLINE inline MaskOf<V> floorOfPositive(V v)
{
    return __builtin_convertvector(v, MaskOf<V>);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
// ceil of eight lanes in one instruction (built for AVX as squareRootEight is).
__attribute__((target("avx"))) inline void roundUpEight(const Floats8& v, Floats8& rounded)
{
    rounded = __builtin_ia32_roundps256(v, 0x0a); // towards +infinity, without the inexact exception
}
#endif

// ceil(v) for 0 <= v < 2^31: floor(v) + (floor(v) < v), a true vector comparison being -1, or where
// eight lanes run, the rounding instruction; both give the same.
template <class V>
FLOAT_LANES_INLINE inline MaskOf<V> ceilOfPositive(V v)
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if constexpr (nOfLanes<V> == 8) {
        V rounded;
        roundUpEight(v, rounded);
        return floorOfPositive(rounded);
    }
#endif
    const MaskOf<V> floor = floorOfPositive(v);
    return floor - (__builtin_convertvector(floor, V) < v);
}

// True where v is neither infinite nor NaN.
template <class V>
FLOAT_LANES_INLINE inline MaskOf<V> isFinite(V v)
{
    return (v - v) == 0.0f;
}

// True when any lane of the mask is.
FLOAT_LANES_INLINE inline bool anyOf(Ints mask)
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps(Floats(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// v where the mask is true, +0 elsewhere: one AND, where mask ? v : 0 takes three.
template <class V>
FLOAT_LANES_INLINE inline V onlyWhere(MaskOf<V> mask, V v)
{
    return V(mask & MaskOf<V>(v));
}

template <class V>
FLOAT_LANES_INLINE inline V absolute(V v)
{
    return V(MaskOf<V>(v) & 0x7fffffff);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD && defined(__clang__)
// lookUp's eight lanes, by one vpermd. That needs a function built for AVX2, and clang checks each
// always-inlined call on its own, before the eight-lane build has taken in the functions between:
// so this one is only inline, and is inlined once it is called from there. By reference, as eight
// lanes pass by value only between functions built alike.
__attribute__((target("avx2"))) inline void lookUpEight(const std::uint32_t (&table)[8], const Unsigneds8& index,
                                                        Unsigneds8& looked)
{
    Ints8 entries;
    __builtin_memcpy(&entries, table, sizeof entries);
    looked = Unsigneds8(__builtin_ia32_permvarsi256(entries, Ints8(index)));
}
#endif

// table[index] in every lane, for indices below 8.
template <class U>
FLOAT_LANES_INLINE inline U lookUp(const std::uint32_t (&table)[8], U index)
{
#if defined(__clang__)
    // clang shuffles by constant indices only.
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if constexpr (std::is_same_v<U, Unsigneds8>) {
        U looked;
        lookUpEight(table, index, looked);
        return looked;
    }
#endif
    // Four lanes, where there is no AVX2 and no shuffle by lanes: gcc's goes through memory too.
    U looked{};
    for (unsigned int lane = 0; lane < sizeof(U) / sizeof(std::uint32_t); ++lane)
        looked[lane] = table[index[lane] & 7u];
    return looked;
#else
    if constexpr (sizeof(U) == 16)
        return __builtin_shuffle(U{table[0], table[1], table[2], table[3]}, U{table[4], table[5], table[6], table[7]},
                                 index);
    else
        return __builtin_shuffle(U{table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7]},
                                 index);
#endif
}

// The first and the last four lanes of eight.
template <class V>
FLOAT_LANES_INLINE inline auto lowHalf(V v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
template <class V>
FLOAT_LANES_INLINE inline auto highHalf(V v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
// The eight lanes' sign bits in one instruction, built for AVX as squareRootEight is.
__attribute__((target("avx"))) inline void laneBitsEight(const Ints8& mask, std::uint32_t& bits)
{
    bits = std::uint32_t(__builtin_ia32_movmskps256(Floats8(mask)));
}
#endif

// Bit k set where lane k of the mask is true.
FLOAT_LANES_INLINE inline std::uint32_t laneBits(Ints mask)
{
#if defined(__SSE__)
    return std::uint32_t(__builtin_ia32_movmskps(Floats(mask)));
#else
    return std::uint32_t(mask[0] & 1) | std::uint32_t(mask[1] & 2) | std::uint32_t(mask[2] & 4) | std::uint32_t(mask[3] & 8);
#endif
}
FLOAT_LANES_INLINE inline std::uint32_t laneBits(Ints8 mask)
{
#if FLOAT_LANES_HAVE_AVX2_BUILD
    std::uint32_t bits;
    laneBitsEight(mask, bits);
    return bits;
#else
    return laneBits(Ints(lowHalf(mask))) | laneBits(Ints(highHalf(mask))) << 4;
#endif
}

// Rows to columns, in every four lanes: afterwards a holds the first lanes of a, b, c and d, b their
// second lanes, and so on (of eight lanes, the first four and the last four each so).
template <class V>
FLOAT_LANES_INLINE inline void transpose(V& a, V& b, V& c, V& d)
{
    if constexpr (sizeof(V) == 16) {
        const V ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const V ab2 = __builtin_shufflevector(a, b, 2, 6, 3, 7), cd2 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
        c = __builtin_shufflevector(ab2, cd2, 0, 1, 4, 5), d = __builtin_shufflevector(ab2, cd2, 2, 3, 6, 7);
    } else {
        const V ab0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const V cd0 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const V ab2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const V cd2 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector(ab2, cd2, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector(ab2, cd2, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Four floats from each of the rows (as many as V has lanes), from float offset on, into columns:
// lane k of a, b, c and d holds floats offset to offset + 3 of rows[k]. The gather of an array of
// structs into lanes.
template <class V>
FLOAT_LANES_INLINE inline void loadColumns(const float* const* rows, std::uint32_t offset, V& a, V& b, V& c, V& d)
{
    if constexpr (sizeof(V) == 16) {
        a = load(rows[0] + offset), b = load(rows[1] + offset), c = load(rows[2] + offset), d = load(rows[3] + offset);
    } else {
        const auto pair = [offset](const float* low, const float* high) FLOAT_LANES_INLINE {
            return V(__builtin_shufflevector(load(low + offset), load(high + offset), 0, 1, 2, 3, 4, 5, 6, 7));
        };
        a = pair(rows[0], rows[4]), b = pair(rows[1], rows[5]);
        c = pair(rows[2], rows[6]), d = pair(rows[3], rows[7]);
    }
    transpose(a, b, c, d);
}

// After transpose(a, b, c, d) on columns, the four floats of lane k: what loadColumns read from
// rows[k]. k is known when the loop over the lanes is unrolled.
template <class V>
FLOAT_LANES_INLINE inline Floats rowOf(const V& a, const V& b, const V& c, const V& d, std::uint32_t k)
{
    const V& v = (k % 4 == 0) ? a : (k % 4 == 1) ? b : (k % 4 == 2) ? c : d;
    if constexpr (sizeof(V) == 16)
        return v;
    else
        return k < 4 ? Floats(lowHalf(v)) : Floats(highHalf(v));
}

} // namespace FloatLanes

#pragma GCC diagnostic pop
