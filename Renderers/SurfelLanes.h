#pragma once

#include "FloatLanes.h"
#include "SurfelCollection.h"

#include <cstdint>

// Consecutive slots of a chunk in columns, as many as V has lanes, for the projections that run on
// several surfels at a time. A slot without a surfel, or past the end, reads as a surfel with zero
// axes and zero flags, which never shows; such slots are not read (under AddressSanitizer they are
// poisoned).
template <class V>
struct SurfelLanes;

// Four slots.
template <>
struct SurfelLanes<FloatLanes::Floats>
{
    FloatLanes::Floats px, py, pz, nx, ny, nz;
    FloatLanes::Floats a1x, a1y, a1z, a2x, a2y, a2z;
    FloatLanes::Ints color, flags;

    // Slots [start, start + 4) of chunk, of which those before end are in use.
    FLOAT_LANES_INLINE static SurfelLanes read(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t end)
    {
        using namespace FloatLanes;
        static_assert(sizeof(SurfelInterface) >= 4 * sizeof(Vector3D) + 2 * sizeof(std::uint32_t));
        const SurfelInterface* s[lanes];
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < lanes; ++k)
            s[k] = start + k < end && chunk.live[start + k] ? chunk.surfels + start + k : &none;
        SurfelLanes l;
        static_assert(lanes == 4);
        // Each vector is read with the four bytes that follow it, which lie inside the surfel (the
        // next vector or the colour); the fourth column is dropped.
        Floats w;
        l.px = load(&s[0]->getPosition().x), l.py = load(&s[1]->getPosition().x);
        l.pz = load(&s[2]->getPosition().x), w = load(&s[3]->getPosition().x);
        transpose(l.px, l.py, l.pz, w);
        l.nx = load(&s[0]->getNormal().x), l.ny = load(&s[1]->getNormal().x);
        l.nz = load(&s[2]->getNormal().x), w = load(&s[3]->getNormal().x);
        transpose(l.nx, l.ny, l.nz, w);
        l.a1x = load(&s[0]->getTangentAxisOne().x), l.a1y = load(&s[1]->getTangentAxisOne().x);
        l.a1z = load(&s[2]->getTangentAxisOne().x), w = load(&s[3]->getTangentAxisOne().x);
        transpose(l.a1x, l.a1y, l.a1z, w);
        l.a2x = load(&s[0]->getTangentAxisTwo().x), l.a2y = load(&s[1]->getTangentAxisTwo().x);
        l.a2z = load(&s[2]->getTangentAxisTwo().x), w = load(&s[3]->getTangentAxisTwo().x);
        transpose(l.a2x, l.a2y, l.a2z, w);
        l.color = Ints{std::int32_t(s[0]->getDiffuseColor()), std::int32_t(s[1]->getDiffuseColor()),
                       std::int32_t(s[2]->getDiffuseColor()), std::int32_t(s[3]->getDiffuseColor())};
        l.flags = Ints{std::int32_t(s[0]->getFlags()), std::int32_t(s[1]->getFlags()), std::int32_t(s[2]->getFlags()),
                       std::int32_t(s[3]->getFlags())};
        return l;
    }

private:
    static inline const SurfelInterface none{Vector3D(0, 0, 0), Vector3D(0, 0, 0), Vector3D(0, 0, 0),
                                             Vector3D(0, 0, 0), 0u, 0u};
};

template <class V>
struct SurfelLanes
{
    V px, py, pz, nx, ny, nz;
    V a1x, a1y, a1z, a2x, a2y, a2z;
    FloatLanes::MaskOf<V> color, flags;

    // Slots [start, start + 8) of chunk, of which those before end are in use: two reads of four
    // side by side.
    FLOAT_LANES_INLINE static SurfelLanes read(const SurfelCollection::Chunk& chunk, std::uint32_t start, std::uint32_t end)
    {
        const SurfelLanes<FloatLanes::Floats> a = SurfelLanes<FloatLanes::Floats>::read(chunk, start, end);
        const SurfelLanes<FloatLanes::Floats> b = SurfelLanes<FloatLanes::Floats>::read(chunk, start + 4, end);
        auto join = [](auto low, auto high) FLOAT_LANES_INLINE {
            return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
        };
        return SurfelLanes{join(a.px, b.px),   join(a.py, b.py),   join(a.pz, b.pz),   join(a.nx, b.nx),
                           join(a.ny, b.ny),   join(a.nz, b.nz),   join(a.a1x, b.a1x), join(a.a1y, b.a1y),
                           join(a.a1z, b.a1z), join(a.a2x, b.a2x), join(a.a2y, b.a2y), join(a.a2z, b.a2z),
                           join(a.color, b.color), join(a.flags, b.flags)};
    }
};
