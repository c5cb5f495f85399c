#include "KnnIndex.h"

#include <nanoflann.hpp>

#include <bit>
#include <limits>

namespace {

// Adapts the caller's array to nanoflann without copying it.
struct PointCloudAdaptor
{
    const Vector3D* points = nullptr;
    std::size_t count = 0;

    std::size_t kdtree_get_point_count() const { return count; }
    float kdtree_get_pt(std::size_t index, std::size_t dimension) const { return (&points[index].x)[dimension]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

// The same when some points are not finite: the tree sees only the finite ones, through a table
// of their indices. A separate type keeps the indirection out of the common case's inner loop.
struct FinitePointsAdaptor
{
    const Vector3D* points = nullptr;
    const std::uint32_t* finiteIndices = nullptr;
    std::size_t count = 0;

    std::size_t kdtree_get_point_count() const { return count; }
    float kdtree_get_pt(std::size_t index, std::size_t dimension) const
    {
        return (&points[finiteIndices[index]].x)[dimension];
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
            bound = nextFloatUp(distances[capacity - 1]);
        return true;
    }

private:
    // The next float above a non-negative finite d (what nextafter gives, without the call).
    static DistanceType nextFloatUp(DistanceType d)
    {
        return std::bit_cast<DistanceType>(std::bit_cast<std::uint32_t>(d) + 1u);
    }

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

template <class Adaptor>
using TreeOver = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Adaptor>, Adaptor, 3,
                                                     std::uint32_t>;

} // namespace

struct KnnIndex::Tree
{
    Tree(const Vector3D* points, std::size_t n, std::size_t leafSize)
    {
        std::size_t nOfFinite = 0;
        for (std::size_t i = 0; i < n; ++i)
            nOfFinite += points[i].isFinite() ? 1 : 0;
        count = nOfFinite;
        const nanoflann::KDTreeSingleIndexAdaptorParams params(leafSize);
        if (nOfFinite == n) {
            direct.adaptor = PointCloudAdaptor{points, n};
            direct.index = std::make_unique<TreeOver<PointCloudAdaptor>>(3, direct.adaptor, params);
            return;
        }
        finiteIndices.reserve(nOfFinite);
        for (std::size_t i = 0; i < n; ++i)
            if (points[i].isFinite())
                finiteIndices.push_back(static_cast<std::uint32_t>(i));
        if (nOfFinite == 0)
            return;
        remapped.adaptor = FinitePointsAdaptor{points, finiteIndices.data(), nOfFinite};
        remapped.index = std::make_unique<TreeOver<FinitePointsAdaptor>>(3, remapped.adaptor, params);
    }

    // Returns the number found; indices are the caller's.
    std::size_t search(const Vector3D& query, TieOrderedResultSet& results, std::uint32_t* indices) const
    {
        if (direct.index) {
            direct.index->findNeighbors(results, &query.x, nanoflann::SearchParams());
            return results.size();
        }
        remapped.index->findNeighbors(results, &query.x, nanoflann::SearchParams());
        for (std::size_t i = 0; i < results.size(); ++i)
            indices[i] = finiteIndices[indices[i]];
        return results.size();
    }

    template <class Adaptor>
    struct Part
    {
        Adaptor adaptor;
        std::unique_ptr<TreeOver<Adaptor>> index;
    };

    std::size_t count = 0;
    std::vector<std::uint32_t> finiteIndices;
    Part<PointCloudAdaptor> direct;
    Part<FinitePointsAdaptor> remapped;
};

KnnIndex::KnnIndex(const Vector3D* points, std::size_t nOfPoints, std::size_t leafSize)
{
    if (!points || nOfPoints == 0)
        return;
    tree = std::make_unique<Tree>(points, nOfPoints, leafSize == 0 ? 1 : leafSize);
    nOfSearchable = tree->count;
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
    const std::size_t found = tree->search(query, results, indices.data());
    indices.resize(found);
    squaredDistances.resize(found);
}
