// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include "KnnIndex.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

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

// Node memory for the parallel build, a pool per thread; the nodes live as long as the pools.
using NodePools = tbb::enumerable_thread_specific<nanoflann::PooledAllocator>;

// nanoflann builds its tree on one core. This builds the same tree, node for node (nanoflann's own
// split of each range, taken in the same order), with the two halves of every large range built
// at once; a node comes from the pool of the thread that makes it.
template <class Index>
class ParallelTreeBuild
{
public:
    using Node = typename Index::Node;
    using Offset = typename Index::Offset;
    using BoundingBox = typename Index::BoundingBox;

    ParallelTreeBuild(Index& index, NodePools& pools) : index(index), pools(pools) {}

    void run()
    {
        index.init_vind();
        if (index.m_size == 0)
            return;
        index.root_bbox = boxOf(0, index.m_size);
        index.root_node = divide(0, index.m_size, index.root_bbox);
    }

private:
    // Ranges at least this long split their halves into tasks of their own.
    static constexpr Offset parallelRange = 4096;

    float coordinate(Offset k, int dimension) const { return index.dataset.kdtree_get_pt(index.vAcc[k], dimension); }

    // The box of points [left, right): minimum and maximum, which do not depend on the order.
    BoundingBox boxOf(Offset left, Offset right) const
    {
        BoundingBox box;
        for (int i = 0; i < 3; ++i)
            box[i].low = box[i].high = coordinate(left, i);
        return tbb::parallel_reduce(
            tbb::blocked_range<Offset>(left, right, 16384), box,
            [this](const tbb::blocked_range<Offset>& range, BoundingBox b) {
                for (Offset k = range.begin(); k != range.end(); ++k)
                    for (int i = 0; i < 3; ++i) {
                        const float v = coordinate(k, i);
                        b[i].low = std::min(b[i].low, v);
                        b[i].high = std::max(b[i].high, v);
                    }
                return b;
            },
            [](BoundingBox a, const BoundingBox& b) {
                for (int i = 0; i < 3; ++i) {
                    a[i].low = std::min(a[i].low, b[i].low);
                    a[i].high = std::max(a[i].high, b[i].high);
                }
                return a;
            });
    }

    // nanoflann's divideTree, with the halves of a large range built at once.
    Node* divide(Offset left, Offset right, BoundingBox& bbox)
    {
        Node* node = pools.local().template allocate<Node>();
        if (right - left <= Offset(index.m_leaf_max_size)) {
            node->child1 = node->child2 = nullptr;
            node->node_type.lr.left = left;
            node->node_type.lr.right = right;
            for (int i = 0; i < 3; ++i)
                bbox[i].low = bbox[i].high = coordinate(left, i);
            for (Offset k = left + 1; k < right; ++k)
                for (int i = 0; i < 3; ++i) {
                    if (bbox[i].low > coordinate(k, i))
                        bbox[i].low = coordinate(k, i);
                    if (bbox[i].high < coordinate(k, i))
                        bbox[i].high = coordinate(k, i);
                }
            return node;
        }
        Offset split;
        int cutDimension;
        float cutValue;
        index.middleSplit_(index, left, right - left, split, cutDimension, cutValue, bbox);
        node->node_type.sub.divfeat = cutDimension;
        BoundingBox leftBox(bbox), rightBox(bbox);
        leftBox[cutDimension].high = cutValue;
        rightBox[cutDimension].low = cutValue;
        const auto buildLeft = [&] { node->child1 = divide(left, left + split, leftBox); };
        const auto buildRight = [&] { node->child2 = divide(left + split, right, rightBox); };
        if (right - left >= parallelRange) {
            tbb::parallel_invoke(buildLeft, buildRight);
        } else {
            buildLeft();
            buildRight();
        }
        node->node_type.sub.divlow = leftBox[cutDimension].high;
        node->node_type.sub.divhigh = rightBox[cutDimension].low;
        for (int i = 0; i < 3; ++i) {
            bbox[i].low = std::min(leftBox[i].low, rightBox[i].low);
            bbox[i].high = std::max(leftBox[i].high, rightBox[i].high);
        }
        return node;
    }

    Index& index;
    NodePools& pools;
};

template <class Adaptor>
std::unique_ptr<TreeOver<Adaptor>> buildTree(const Adaptor& adaptor, std::size_t leafSize, NodePools& pools)
{
    const nanoflann::KDTreeSingleIndexAdaptorParams params(leafSize, nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex);
    auto index = std::make_unique<TreeOver<Adaptor>>(3, adaptor, params);
    ParallelTreeBuild<TreeOver<Adaptor>>(*index, pools).run();
    return index;
}

} // namespace

struct KnnIndex::Tree
{
    Tree(const Vector3D* points, std::size_t n, std::size_t leafSize)
    {
        const std::size_t nOfFinite = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, n, 16384), std::size_t(0),
            [points](const tbb::blocked_range<std::size_t>& range, std::size_t finite) {
                for (std::size_t i = range.begin(); i != range.end(); ++i)
                    finite += points[i].isFinite() ? 1 : 0;
                return finite;
            },
            std::plus<std::size_t>());
        count = nOfFinite;
        if (nOfFinite == n) {
            direct.adaptor = PointCloudAdaptor{points, n};
            direct.index = buildTree(direct.adaptor, leafSize, pools);
            return;
        }
        finiteIndices.reserve(nOfFinite);
        for (std::size_t i = 0; i < n; ++i)
            if (points[i].isFinite())
                finiteIndices.push_back(static_cast<std::uint32_t>(i));
        if (nOfFinite == 0)
            return;
        remapped.adaptor = FinitePointsAdaptor{points, finiteIndices.data(), nOfFinite};
        remapped.index = buildTree(remapped.adaptor, leafSize, pools);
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
    // Before the trees, whose nodes they hold.
    NodePools pools;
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
