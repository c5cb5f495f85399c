#include "KnnIndex.h"

#include <nanoflann.hpp>

#include <cmath>
#include <limits>

namespace {

// Adapts the caller's array to nanoflann without copying it. When some points are not finite the
// tree sees only the finite ones, through a table of their indices.
struct PointCloudAdaptor
{
    const Vector3D* points = nullptr;
    const std::uint32_t* finiteIndices = nullptr;
    std::size_t count = 0;

    std::size_t kdtree_get_point_count() const { return count; }
    float kdtree_get_pt(std::size_t index, std::size_t dimension) const
    {
        const std::size_t pointIndex = finiteIndices ? finiteIndices[index] : index;
        return (&points[pointIndex].x)[dimension];
    }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

// nanoflann's k-nearest result set, except that it keeps the k smallest (distance, index) pairs:
// among equal distances the lower index wins, at the k-th place too. The tree only offers points
// closer than worstDist(), so that bound is the next float above the k-th distance.
class TieOrderedResultSet
{
public:
    using DistanceType = float;
    using IndexType = std::uint32_t;

    TieOrderedResultSet(std::size_t capacity, IndexType* indices, DistanceType* distances)
        : indices(indices), distances(distances), capacity(capacity)
    {
        if (capacity)
            distances[capacity - 1] = std::numeric_limits<DistanceType>::max();
    }

    std::size_t size() const { return count; }
    bool full() const { return count == capacity; }
    DistanceType worstDist() const { return bound; }

    bool addPoint(DistanceType distance, IndexType index)
    {
        if (count == capacity && !before(distance, index, distances[count - 1], indices[count - 1]))
            return true;
        std::size_t i = count < capacity ? count : capacity - 1;
        for (; i > 0 && before(distance, index, distances[i - 1], indices[i - 1]); --i) {
            distances[i] = distances[i - 1];
            indices[i] = indices[i - 1];
        }
        distances[i] = distance;
        indices[i] = index;
        if (count < capacity)
            ++count;
        if (count == capacity)
            bound = std::nextafter(distances[capacity - 1], std::numeric_limits<DistanceType>::infinity());
        return true;
    }

private:
    static bool before(DistanceType d, IndexType i, DistanceType otherD, IndexType otherI)
    {
        return d < otherD || (d == otherD && i < otherI);
    }

    IndexType* indices;
    DistanceType* distances;
    std::size_t capacity;
    std::size_t count = 0;
    DistanceType bound = std::numeric_limits<DistanceType>::max();
};

using TreeType = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointCloudAdaptor>,
                                                     PointCloudAdaptor, 3, std::uint32_t>;

} // namespace

struct KnnIndex::Tree
{
    Tree(const Vector3D* points, std::size_t n, std::size_t leafSize)
    {
        std::size_t nOfFinite = 0;
        for (std::size_t i = 0; i < n; ++i)
            nOfFinite += points[i].isFinite() ? 1 : 0;
        adaptor.points = points;
        adaptor.count = nOfFinite;
        if (nOfFinite < n) {
            finiteIndices.reserve(nOfFinite);
            for (std::size_t i = 0; i < n; ++i)
                if (points[i].isFinite())
                    finiteIndices.push_back(static_cast<std::uint32_t>(i));
            adaptor.finiteIndices = finiteIndices.data();
        }
        index = std::make_unique<TreeType>(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(leafSize));
    }

    PointCloudAdaptor adaptor;
    std::vector<std::uint32_t> finiteIndices;
    std::unique_ptr<TreeType> index;
};

KnnIndex::KnnIndex(const Vector3D* points, std::size_t nOfPoints, std::size_t leafSize)
{
    if (!points || nOfPoints == 0)
        return;
    tree = std::make_unique<Tree>(points, nOfPoints, leafSize == 0 ? 1 : leafSize);
    nOfSearchable = tree->adaptor.count;
    if (nOfSearchable == 0)
        tree.reset();
}

KnnIndex::~KnnIndex() = default;

void KnnIndex::search(const Vector3D& query, std::size_t k, std::vector<std::uint32_t>& indices,
                      std::vector<float>& squaredDistances) const
{
    const std::size_t wanted = std::min(k, nOfSearchable);
    if (wanted == 0 || !query.isFinite()) {
        indices.clear();
        squaredDistances.clear();
        return;
    }
    indices.resize(wanted);
    squaredDistances.resize(wanted);
    TieOrderedResultSet results(wanted, indices.data(), squaredDistances.data());
    tree->index->findNeighbors(results, &query.x, nanoflann::SearchParams());
    const std::size_t found = results.size();
    if (tree->adaptor.finiteIndices)
        for (std::size_t i = 0; i < found; ++i)
            indices[i] = tree->adaptor.finiteIndices[indices[i]];
    indices.resize(found);
    squaredDistances.resize(found);
}
