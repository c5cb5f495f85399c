#pragma once

#include "Neighbours.h"
#include "Vector3D.h"

#include <cstdint>
#include <memory>
#include <vector>

// The k-nearest-neighbour search behind NeighbourHood and KdTree: a k-d tree over a caller-owned
// array of points (never copied; it must outlive the index). Points with a NaN or infinite
// coordinate are left out of the tree and never found. Results are nearest first; among equal
// distances the lower index comes first, so results do not depend on the tree's traversal.
class KnnIndex
{
public:
    KnnIndex(const Vector3D* points, std::size_t nOfPoints, std::size_t leafSize);
    ~KnnIndex();
    KnnIndex(const KnnIndex&) = delete;
    KnnIndex& operator=(const KnnIndex&) = delete;

    // Points that take part in searches (the finite ones).
    std::size_t getNofSearchablePoints() const { return nOfSearchable; }

    // Finds the min(k, searchable points) nearest points to query into indices and squared
    // distances, which are resized to the number found. A non-finite query finds nothing.
    void search(const Vector3D& query, std::size_t k, std::vector<std::uint32_t>& indices,
                std::vector<float>& squaredDistances) const;
    void search(const Vector3D& query, std::size_t k, Neighbours& neighbours) const
    {
        search(query, k, neighbours.indices, neighbours.squaredDistances);
    }
    // The same results, sooner, when at least min(k, searchable points) points are known to lie
    // within squared distance squaredDistanceBound of query: farther parts of the tree are not
    // visited. A bound that is too small costs a second search, not a wrong result.
    void search(const Vector3D& query, std::size_t k, Neighbours& neighbours, float squaredDistanceBound) const;

private:
    void search(const Vector3D& query, std::size_t k, std::vector<std::uint32_t>& indices,
                std::vector<float>& squaredDistances, float squaredDistanceBound) const;

    struct Tree;

    std::unique_ptr<Tree> tree;
    std::size_t nOfSearchable = 0;
};
