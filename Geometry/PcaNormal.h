#pragma once

#include "Vector3D.h"

#include <cstdint>

// The normal of a neighbourhood by principal component analysis: the direction in which its
// points spread least.
//
// In: the positions and k indices into them, the first the point whose normal this is (the
// differences are taken from it, for their precision). Out: a unit normal, up to its sign
// (NormalOrientation decides that); (0, 0, 1) for a neighbourhood that has no such direction
// (one place, or spread evenly).
class PcaNormal
{
public:
    static Vector3D of(const Vector3D* positions, const std::uint32_t* neighbours, unsigned int k);
};
