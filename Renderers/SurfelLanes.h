#pragma once

#include "FloatLanes.h"
#include "SurfelCollection.h"

#include <cstdint>
#include <type_traits>

// Consecutive slots of a chunk in columns, as many as V has lanes, for the projections that run on
// several surfels at a time. A slot without a surfel, or past the end, reads as a surfel with zero
// axes and zero flags, which never shows; such slots are not read (under AddressSanitizer they are
// poisoned).
//
// A surfel is read as four rows of four words, which a transposition turns into columns: its
// position and the normal's x, the rest of the normal and the first axis's x and y, the rest of
// the first axis and the second axis, and the second axis's y and z again with the colour and the
// flags.
template <class V>
struct SurfelLanes
{
    V px, py, pz, nx, ny, nz;
    V a1x, a1y, a1z, a2x, a2y, a2z;
    FloatLanes::MaskOf<V> color, flags;

    // Slots start, start + stride, ... of chunk, as many as V has lanes, of which those before end
    // are in use.
    FLOAT_LANES_INLINE static SurfelLanes read(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t end,
                                               std::uint32_t stride = 1)
    {
        using namespace FloatLanes;
        // The colour and the flags follow the second axis, without padding.
        static_assert(sizeof(Vector3D) == 3 * sizeof(float) && sizeof(SurfelInterface) == 15 * sizeof(float));
        constexpr std::uint32_t n = nOfLanes<V>;
        const SurfelInterface* s[n];
        if (stride == 1 && start + n <= end && allLive(chunk.live + start)) {
#pragma GCC unroll 8
            for (std::uint32_t k = 0; k < n; ++k)
                s[k] = chunk.surfels + start + k;
        } else {
#pragma GCC unroll 8
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t slot = start + k * stride;
                s[k] = slot < end && chunk.live[slot] ? chunk.surfels + slot : &none;
            }
        }
        return fromSurfels(s);
    }

    // The slots listed[0], ..., listed[n - 1] of chunk, n at most as many as V has lanes, in order;
    // the lanes past n read as no surfel.
    FLOAT_LANES_INLINE static SurfelLanes read(const SurfelCollection::Chunk& chunk, const std::uint16_t* listed,
                                               std::uint32_t n)
    {
        constexpr std::uint32_t nOfLanes = FloatLanes::nOfLanes<V>;
        const SurfelInterface* s[nOfLanes];
#pragma GCC unroll 8
        for (std::uint32_t k = 0; k < nOfLanes; ++k)
            s[k] = k < n && chunk.live[listed[k]] ? chunk.surfels + listed[k] : &none;
        return fromSurfels(s);
    }

private:
    FLOAT_LANES_INLINE static SurfelLanes fromSurfels(const SurfelInterface* const (&s)[FloatLanes::nOfLanes<V>])
    {
        using namespace FloatLanes;
        constexpr std::uint32_t n = nOfLanes<V>;
        // Row r of surfel k: four words from offset(surfel k). With eight lanes, the row of
        // surfel k + 4 lies beside that of surfel k.
        auto rows = [&](auto offset, V& a, V& b, V& c, V& d) FLOAT_LANES_INLINE {
            V* out[4] = {&a, &b, &c, &d};
#pragma GCC unroll 4
            for (std::uint32_t k = 0; k < lanes; ++k) {
                if constexpr (n == lanes)
                    *out[k] = load(offset(*s[k]));
                else
                    *out[k] = __builtin_shufflevector(load(offset(*s[k])), load(offset(*s[k + lanes])), 0, 1, 2, 3, 4,
                                                      5, 6, 7);
            }
            transpose(a, b, c, d);
        };
        SurfelLanes l;
        V twiceY, twiceZ, color, flags;
        rows([](const SurfelInterface& x) FLOAT_LANES_INLINE { return &x.getPosition().x; }, l.px, l.py, l.pz, l.nx);
        rows([](const SurfelInterface& x) FLOAT_LANES_INLINE { return &x.getNormal().y; }, l.ny, l.nz, l.a1x, l.a1y);
        rows([](const SurfelInterface& x) FLOAT_LANES_INLINE { return &x.getTangentAxisOne().z; }, l.a1z, l.a2x,
             l.a2y, l.a2z);
        rows([](const SurfelInterface& x) FLOAT_LANES_INLINE { return &x.getTangentAxisTwo().y; }, twiceY, twiceZ,
             color, flags);
        l.color = MaskOf<V>(color), l.flags = MaskOf<V>(flags);
        return l;
    }

    // Whether none of the lane's width of live flags from live on is zero.
    FLOAT_LANES_INLINE static bool allLive(const std::uint8_t* live)
    {
        constexpr std::uint32_t n = FloatLanes::nOfLanes<V>;
        using Word = std::conditional_t<n == 8, std::uint64_t, std::uint32_t>;
        constexpr Word ones = Word(~Word(0)) / 0xff, highBits = ones * 0x80;
        Word flags;
        __builtin_memcpy(&flags, live, sizeof flags);
        return ((flags - ones) & ~flags & highBits) == 0;
    }

    static inline const SurfelInterface none{Vector3D(0, 0, 0), Vector3D(0, 0, 0), Vector3D(0, 0, 0),
                                             Vector3D(0, 0, 0), 0u, 0u};
};
