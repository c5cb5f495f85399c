#pragma once

#include <cstdint>
#include <vector>

// The result of one k-nearest-neighbour query, nearest first, held by the caller rather than by the
// search: threads that each keep their own can query one NeighbourHood or KdTree at the same time.
class Neighbours
{
public:
    unsigned int size() const { return static_cast<unsigned int>(indices.size()); }
    // The index of the i-th nearest point in the searched array, and its squared distance.
    std::uint32_t getIndex(unsigned int i) const { return indices[i]; }
    float getSquaredDistance(unsigned int i) const { return squaredDistances[i]; }

private:
    friend class KnnIndex;

    std::vector<std::uint32_t> indices;
    std::vector<float> squaredDistances;
};
