// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include "KnnIndex.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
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

    // Only points closer than bound are offered; the search is exact as long as at least capacity
    // points lie closer.
    TieOrderedResultSet(std::size_t capacity, IndexType* indices, DistanceType* distances,
                        DistanceType bound = std::numeric_limits<DistanceType>::max())
        : indices(indices), distances(distances), capacity(capacity), bound(bound)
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
    DistanceType bound;
};

template <class Adaptor>
using TreeOver = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Adaptor>, Adaptor, 3,
                                                     std::uint32_t>;

// Node memory for the parallel build, a pool per thread; the nodes live as long as the pools.
using NodePools = tbb::enumerable_thread_specific<nanoflann::PooledAllocator>;

// nanoflann builds its tree on one core. This builds the same tree, node for node (nanoflann's
// splits, computed the same way in the same order), with the two halves of every large range
// built at once; a node comes from the pool of the thread that makes it. The points are copied in
// tree order and moved along with their indices, so that every pass over a range reads memory in
// order instead of through the indices.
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
        const Offset n = index.dataset.kdtree_get_point_count();
        index.m_size = n;
        index.vAcc.resize(n);
        points.resize(n);
        tbb::parallel_for(tbb::blocked_range<Offset>(0, n, 16384), [this](const tbb::blocked_range<Offset>& range) {
            for (Offset k = range.begin(); k != range.end(); ++k) {
                index.vAcc[k] = std::uint32_t(k);
                for (int i = 0; i < 3; ++i)
                    points[k][i] = index.dataset.kdtree_get_pt(k, i);
            }
        });
        if (n == 0)
            return;
        index.root_bbox = boxOf(0, n);
        index.root_node = divide(0, n, index.root_bbox);
    }

private:
    // Ranges at least this long split their halves into tasks of their own.
    static constexpr Offset parallelRange = 4096;

    // The box of points [left, right): minimum and maximum, which do not depend on the order.
    BoundingBox boxOf(Offset left, Offset right) const
    {
        BoundingBox box;
        for (int i = 0; i < 3; ++i)
            box[i].low = box[i].high = points[left][i];
        return tbb::parallel_reduce(
            tbb::blocked_range<Offset>(left, right, 16384), box,
            [this](const tbb::blocked_range<Offset>& range, BoundingBox b) {
                for (Offset k = range.begin(); k != range.end(); ++k)
                    for (int i = 0; i < 3; ++i) {
                        b[i].low = std::min(b[i].low, points[k][i]);
                        b[i].high = std::max(b[i].high, points[k][i]);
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
                bbox[i].low = bbox[i].high = points[left][i];
            for (Offset k = left + 1; k < right; ++k)
                for (int i = 0; i < 3; ++i) {
                    if (bbox[i].low > points[k][i])
                        bbox[i].low = points[k][i];
                    if (bbox[i].high < points[k][i])
                        bbox[i].high = points[k][i];
                }
            return node;
        }
        Offset split;
        int cutDimension;
        float cutValue;
        middleSplit(left, right - left, split, cutDimension, cutValue, bbox);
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

    void minMax(Offset first, Offset count, int dimension, float& low, float& high) const
    {
        low = high = points[first][dimension];
        for (Offset i = 1; i < count; ++i) {
            const float v = points[first + i][dimension];
            if (v < low)
                low = v;
            if (v > high)
                high = v;
        }
    }

    // nanoflann's middleSplit_: the dimension of the largest spread among those of (nearly) the
    // largest box extent, cut in the middle of the box, clamped to the points.
    void middleSplit(Offset first, Offset count, Offset& split, int& cutDimension, float& cutValue,
                     const BoundingBox& bbox)
    {
        const float epsilon = 0.00001f;
        float largestSpan = bbox[0].high - bbox[0].low;
        for (int i = 1; i < 3; ++i)
            largestSpan = std::max(largestSpan, bbox[i].high - bbox[i].low);
        float largestSpread = -1;
        float low = 0.0f, high = 0.0f;
        cutDimension = 0;
        for (int i = 0; i < 3; ++i) {
            if (bbox[i].high - bbox[i].low > (1 - epsilon) * largestSpan) {
                float l, h;
                minMax(first, count, i, l, h);
                if (h - l > largestSpread) {
                    cutDimension = i;
                    largestSpread = h - l;
                    low = l;
                    high = h;
                }
            }
        }
        // A box without extent measures no dimension above: the first one is cut.
        if (largestSpread < 0)
            minMax(first, count, cutDimension, low, high);
        const float middle = (bbox[cutDimension].low + bbox[cutDimension].high) / 2;
        cutValue = middle < low ? low : (middle > high ? high : middle);
        Offset below, notAbove;
        planeSplit(first, count, cutDimension, cutValue, below, notAbove);
        split = below > count / 2 ? below : (notAbove < count / 2 ? notAbove : count / 2);
    }

    // nanoflann's planeSplit: [0, below) < cutValue, [below, notAbove) == cutValue, the rest >.
    void planeSplit(Offset first, Offset count, int dimension, float cutValue, Offset& below, Offset& notAbove)
    {
        const auto value = [&](Offset i) { return points[first + i][dimension]; };
        const auto swap = [&](Offset a, Offset b) {
            std::swap(index.vAcc[first + a], index.vAcc[first + b]);
            std::swap(points[first + a], points[first + b]);
        };
        Offset left = 0, right = count - 1;
        for (;;) {
            while (left <= right && value(left) < cutValue)
                ++left;
            while (right && left <= right && value(right) >= cutValue)
                --right;
            if (left > right || !right)
                break;
            swap(left++, right--);
        }
        below = left;
        right = count - 1;
        for (;;) {
            while (left <= right && value(left) <= cutValue)
                ++left;
            while (right && left <= right && value(right) > cutValue)
                --right;
            if (left > right || !right)
                break;
            swap(left++, right--);
        }
        notAbove = left;
    }

    Index& index;
    NodePools& pools;
    std::vector<std::array<float, 3>> points;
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
    search(query, k, indices, squaredDistances, std::numeric_limits<float>::max());
}

void KnnIndex::search(const Vector3D& query, std::size_t k, Neighbours& neighbours, float squaredDistanceBound) const
{
    search(query, k, neighbours.indices, neighbours.squaredDistances, squaredDistanceBound);
}

void KnnIndex::search(const Vector3D& query, std::size_t k, std::vector<std::uint32_t>& indices,
                      std::vector<float>& squaredDistances, float squaredDistanceBound) const
{
    const std::size_t wanted = std::min(k, nOfSearchable);
    if (wanted == 0 || !query.isFinite()) {
        indices.clear();
        squaredDistances.clear();
        return;
    }
    indices.resize(wanted);
    squaredDistances.resize(wanted);
    if (!(squaredDistanceBound > 0.0f))
        squaredDistanceBound = std::numeric_limits<float>::max();
    TieOrderedResultSet results(wanted, indices.data(), squaredDistances.data(), squaredDistanceBound);
    std::size_t found = tree->search(query, results, indices.data());
    if (found < wanted && squaredDistanceBound < std::numeric_limits<float>::max()) {
        // The bound was too tight after all: search again without it.
        TieOrderedResultSet unbounded(wanted, indices.data(), squaredDistances.data());
        found = tree->search(query, unbounded, indices.data());
    }
    indices.resize(found);
    squaredDistances.resize(found);
}
