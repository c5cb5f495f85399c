#pragma once

#include "Vector3D.h"

#include <nanoflann.hpp>

#include <cstddef>
#include <cstdint>

// The baseline the neighbour searches are measured against: nanoflann straight over an array of
// Vector3D, with no wrapper of ours in between.
struct RawPointAdaptor
{
    const Vector3D* points;
    std::size_t count;
    std::size_t kdtree_get_point_count() const { return count; }
    float kdtree_get_pt(std::size_t i, std::size_t d) const { return (&points[i].x)[d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

using RawTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, RawPointAdaptor>,
                                                    RawPointAdaptor, 3, std::uint32_t>;
