#pragma once

#include "Vector3D.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class KnnIndex;

// k-nearest-neighbour queries like NeighbourHood, reporting Euclidean (not squared) distances.
// The array of points is the caller's, is not copied and must outlive the tree.
class KdTree
{
public:
    KdTree(const Vector3D* points, unsigned int nOfPoints, unsigned int leafSize = 10);
    virtual ~KdTree();
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;

    void setNOfNeighbours(unsigned int k);
    void queryPosition(const Vector3D& position);

    // Results of the last query, by increasing distance.
    unsigned int getNOfFoundNeighbours() const { return static_cast<unsigned int>(indices.size()); }
    unsigned int getFoundNeighbourIndex(unsigned int i) const { return indices[i]; }
    float getFoundNeighbourDistance(unsigned int i) const { return std::sqrt(squaredDistances[i]); }

private:
    std::unique_ptr<KnnIndex> index;
    unsigned int requestedNeighbours = 0;
    std::vector<std::uint32_t> indices;
    std::vector<float> squaredDistances;
};
