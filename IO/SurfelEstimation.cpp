#include "SurfelEstimation.h"

#include "KnnIndex.h"
#include "NormalOrientation.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Large arrays go in huge pages where the system offers them: a million points take tens of
// thousands of small pages, and faulting them in costs more than some of the passes.
constexpr std::size_t hugePage = std::size_t(2) << 20;

void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
{
#ifdef __linux__
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + hugePage - 1) / hugePage * hugePage;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / hugePage * hugePage;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void* allocateLarge(std::size_t bytes)
{
    void* p = nullptr;
    if (bytes >= 2 * hugePage) {
        p = std::aligned_alloc(hugePage, (bytes + hugePage - 1) / hugePage * hugePage);
        if (p)
            adviseHugePages(p, bytes);
    } else {
        p = std::malloc(std::max<std::size_t>(bytes, 1));
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Sizes an output array of the cloud, in huge pages where it can.
void resizeLarge(std::vector<Vector3D>& values, std::size_t n)
{
    values.reserve(n);
    adviseHugePages(values.data(), n * sizeof(Vector3D));
    values.resize(n);
}

// An array that a parallel loop fills: std::vector would first zero it on one thread.
template <class T>
class Buffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit Buffer(std::size_t n) : values(n ? static_cast<T*>(allocateLarge(n * sizeof(T))) : nullptr), count(n) {}

    T* data() { return values.get(); }
    const T* data() const { return values.get(); }
    std::size_t size() const { return count; }
    T& operator[](std::size_t i) { return values[i]; }
    const T& operator[](std::size_t i) const { return values[i]; }

private:
    struct Free
    {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> values;
    std::size_t count;
};

bool isUnknown(const Vector3D& n)
{
    return !n.isFinite() || n.getSquaredLength() == 0.0f;
}

// The shortest axis an estimated splat gets: its square, and the squares of its parts, are still
// normal floats, which whoever draws the splat can divide by.
constexpr float shortestAxis = 1e-18f;

bool isUsableRadius(float r)
{
    return r >= shortestAxis && std::isfinite(r);
}

// Tangent axes the estimation has to give: either is zero or not finite.
bool isUnknownAxes(const Vector3D& one, const Vector3D& two)
{
    return !one.isFinite() || !two.isFinite() || one.getSquaredLength() == 0.0f || two.getSquaredLength() == 0.0f;
}

// The longest axis an estimated splat gets. Where the spacing says more (points far from the rest,
// copies of a few points) it says nothing useful: no splat grows beyond the model, and all of them
// together cover at most a few times the model's extent squared, so a frame costs what the pixels
// cost. Evenly spread points stay far below the bound.
float longestAxis(const PointCloud& cloud)
{
    const double extent = cloud.extent();
    if (!(extent > 0.0))
        return std::numeric_limits<float>::max();
    constexpr double coverage = 8.0;
    const double bound = std::min(extent, coverage * extent / std::sqrt(double(cloud.getNofPoints())));
    return float(std::clamp(bound, double(shortestAxis), double(std::numeric_limits<float>::max())));
}

bool hasUnknownAxes(const PointCloud& cloud)
{
    for (std::size_t i = 0; i < cloud.axisOne.size() && i < cloud.axisTwo.size(); ++i)
        if (isUnknownAxes(cloud.axisOne[i], cloud.axisTwo[i]))
            return true;
    return cloud.axisOne.size() != cloud.getNofPoints() || cloud.axisTwo.size() != cloud.getNofPoints();
}

// The direction of least spread of the neighbourhood: the normal up to its sign. Only the
// smallest eigenvector of the covariance is needed: its eigenvalue in closed form (Smith 1961),
// then the kernel of the shifted matrix as the largest cross product of two of its rows.
Vector3D pcaNormal(const Vector3D* positions, const std::uint32_t* row, unsigned int k)
{
    const Vector3D& origin = positions[row[0]];
    double s[3] = {0, 0, 0}, q[6] = {0, 0, 0, 0, 0, 0};
    for (unsigned int j = 0; j < k; ++j) {
        const Vector3D d = positions[row[j]] - origin;
        const double x = d.x, y = d.y, z = d.z;
        s[0] += x, s[1] += y, s[2] += z;
        q[0] += x * x, q[1] += x * y, q[2] += x * z, q[3] += y * y, q[4] += y * z, q[5] += z * z;
    }
    const double w = 1.0 / double(k);
    // a b c / b d e / c e f
    double a = q[0] - s[0] * s[0] * w, b = q[1] - s[0] * s[1] * w, c = q[2] - s[0] * s[2] * w;
    double d = q[3] - s[1] * s[1] * w, e = q[4] - s[1] * s[2] * w, f = q[5] - s[2] * s[2] * w;
    const double m = (a + d + f) / 3.0;
    if (!(m > 0.0))
        return Vector3D(0.0f, 0.0f, 1.0f);
    a -= m, d -= m, f -= m;
    const double p = std::sqrt((a * a + d * d + f * f + 2.0 * (b * b + c * c + e * e)) / 6.0);
    if (p <= 1e-12 * m)
        return Vector3D(0.0f, 0.0f, 1.0f); // isotropic: no direction is the normal
    const double det = (a * (d * f - e * e) - b * (b * f - c * e) + c * (b * e - c * d)) / (p * p * p);
    const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
    const double smallest = 2.0 * p * std::cos(phi + 2.0943951023931957); // shifted by m, like a d f
    a -= smallest, d -= smallest, f -= smallest;
    const double r[3][3] = {{a, b, c}, {b, d, e}, {c, e, f}};
    double best[3] = {0, 0, 0}, bestLength = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double* u = r[i];
        const double* v = r[(i + 1) % 3];
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        if (length > bestLength) {
            bestLength = length;
            std::copy(x, x + 3, best);
        }
    }
    // Divided by its largest part first: for a tiny neighbourhood the squares would underflow.
    const double largest = std::max({std::fabs(best[0]), std::fabs(best[1]), std::fabs(best[2])});
    if (!(bestLength > 0.0) || !std::isfinite(bestLength) || !(largest > 0.0))
        return Vector3D(0.0f, 0.0f, 1.0f);
    for (double& c : best)
        c /= largest;
    const double scale = 1.0 / std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
    return Vector3D(float(best[0] * scale), float(best[1] * scale), float(best[2] * scale));
}

// The k nearest neighbours of each point into its row, padded with the point itself, and the
// spacing at each point; then perPoint(i, row) while the neighbours are still in the cache.
// Returns whether some spacing could not be measured (coincident points).
template <class PerPoint>
bool searchAll(const KnnIndex& index, const Vector3D* positions, std::size_t n, unsigned int k, std::uint32_t* rows,
               float* spacings, const PerPoint& perPoint)
{
    std::atomic<bool> unmeasured{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint32_t> found;
        std::vector<float> squaredDistances;
        bool zero = false;
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            index.search(positions[i], k, found, squaredDistances);
            std::uint32_t* row = rows + i * k;
            const std::size_t m = found.size();
            std::copy(found.begin(), found.end(), row);
            std::fill(row + m, row + k, std::uint32_t(i));
            float spacing = 0.0f;
            if (m > 1) {
                spacing = std::sqrt(squaredDistances[std::min<std::size_t>(SurfelEstimation::spacingNeighbour, m - 1)]);
                if (spacing == 0.0f)
                    spacing = std::sqrt(squaredDistances[m - 1]);
            }
            spacings[i] = spacing;
            zero = zero || spacing == 0.0f;
            perPoint(i, row);
        }
        if (zero)
            unmeasured.store(true, std::memory_order_relaxed);
    });
    return unmeasured.load();
}

// Where the spacing cannot be measured (coincident points), the typical spacing of the model.
float fallbackSpacing(const float* spacing, std::size_t n)
{
    std::vector<float> positive;
    for (std::size_t i = 0; i < n; ++i)
        if (spacing[i] > 0.0f)
            positive.push_back(spacing[i]);
    if (positive.empty())
        return 1.0f;
    std::nth_element(positive.begin(), positive.begin() + std::ptrdiff_t(positive.size() / 2), positive.end());
    return positive[positive.size() / 2];
}

void setAxes(PointCloud& cloud, std::size_t i, const Vector3D& normal, float length)
{
    Vector3D unit = normal;
    unit.normalize();
    Vector3D one, two;
    SurfelEstimation::tangentBasis(unit, one, two);
    cloud.axisOne[i] = one * length;
    cloud.axisTwo[i] = two * length;
}

// Spreads the bits of a 21-bit number three apart, for Morton codes.
std::uint64_t spreadBits(std::uint64_t v)
{
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

// Sorts keys that agree above highBit: by their top digit into buckets, which are then sorted
// each on its own, in parallel, and while they fit the cache.
void sortKeys(std::uint64_t* keys, std::uint64_t* scratch, std::size_t n, int highBit)
{
    constexpr std::size_t smallEnough = 16384;
    if (n <= smallEnough || highBit <= 0) {
        std::sort(keys, keys + n);
        return;
    }
    constexpr int digitBits = 8;
    constexpr std::size_t nOfDigits = std::size_t(1) << digitBits;
    const int shift = std::max(0, highBit - digitBits);
    const auto digit = [shift](std::uint64_t key) { return std::size_t(key >> shift) & (nOfDigits - 1); };
    const std::size_t nOfChunks = std::clamp<std::size_t>(n / smallEnough, 1, 64);
    const auto chunkBegin = [&](std::size_t c) { return c * n / nOfChunks; };
    std::vector<std::size_t> next(nOfChunks * nOfDigits, 0);
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t* count = next.data() + c * nOfDigits;
        for (std::size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
            ++count[digit(keys[i])];
    });
    std::vector<std::size_t> bucketStart(nOfDigits + 1, 0);
    std::size_t total = 0;
    for (std::size_t d = 0; d < nOfDigits; ++d) {
        bucketStart[d] = total;
        for (std::size_t c = 0; c < nOfChunks; ++c) {
            const std::size_t count = next[c * nOfDigits + d];
            next[c * nOfDigits + d] = total;
            total += count;
        }
    }
    bucketStart[nOfDigits] = total;
    tbb::parallel_for(std::size_t(0), nOfChunks, [&](std::size_t c) {
        std::size_t* slot = next.data() + c * nOfDigits;
        for (std::size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
            scratch[slot[digit(keys[i])]++] = keys[i];
    });
    tbb::parallel_for(std::size_t(0), nOfDigits, [&](std::size_t d) {
        const std::size_t begin = bucketStart[d], size = bucketStart[d + 1] - begin;
        std::copy(scratch + begin, scratch + begin + size, keys + begin);
        sortKeys(keys + begin, scratch + begin, size, shift);
    });
}

// The bits of a coordinate with -0 turned into +0: equal places get equal keys, and the order is
// total even for NaN.
std::uint32_t placeBits(float v)
{
    return std::bit_cast<std::uint32_t>(v + 0.0f);
}

bool samePlace(const Vector3D& a, const Vector3D& b)
{
    return placeBits(a.x) == placeBits(b.x) && placeBits(a.y) == placeBits(b.y) && placeBits(a.z) == placeBits(b.z);
}

// Within each run of keys with the same Morton code, points at the same place next to each other,
// each place's points by index.
void sortCellsByPlace(std::uint64_t* keys, std::size_t n, int indexBits, const Vector3D* positions)
{
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
    const auto before = [&](std::uint64_t a, std::uint64_t b) {
        const Vector3D& p = positions[a & indexMask];
        const Vector3D& q = positions[b & indexMask];
        for (int c = 0; c < 3; ++c)
            if (placeBits(p[c]) != placeBits(q[c]))
                return placeBits(p[c]) < placeBits(q[c]);
        return a < b;
    };
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin + 1;
        while (end < n && keys[end] >> indexBits == keys[begin] >> indexBits)
            ++end;
        if (end - begin > 1)
            std::sort(keys + begin, keys + end, before);
        begin = end;
    }
}

// Points at the same place share one entry in the searches: among copies of a point every query
// ties with all of them, which makes the search quadratic, and copies tell nothing about the
// surface. The spatial order puts copies next to each other; without copies every point is its
// own place and no table is kept.
class Places
{
public:
    explicit Places(const Buffer<Vector3D>& ordered)
        : nOfCopies(countCopies(ordered)), place(nOfCopies ? ordered.size() : 0),
          placePositions(nOfCopies ? ordered.size() - nOfCopies : 0)
    {
        std::uint32_t next = 0;
        for (std::size_t i = 0; i < place.size(); ++i) {
            if (i > 0 && !samePlace(ordered[i], ordered[i - 1]))
                ++next;
            place[i] = next;
            placePositions[next] = ordered[i];
        }
        nOfPlaces = ordered.size() - nOfCopies;
    }

    bool withCopies() const { return nOfCopies > 0; }
    std::size_t count() const { return nOfPlaces; }
    std::uint32_t of(std::size_t i) const { return nOfCopies ? place[i] : std::uint32_t(i); }
    // One position per place, when there are copies.
    const Vector3D* positions() const { return placePositions.data(); }

private:
    static std::size_t countCopies(const Buffer<Vector3D>& ordered)
    {
        return tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(ordered.size(), 1), 16384), std::size_t(0),
            [&](const tbb::blocked_range<std::size_t>& r, std::size_t count) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    count += samePlace(ordered[i], ordered[i - 1]) ? 1 : 0;
                return count;
            },
            std::plus<>());
    }

    std::size_t nOfCopies;
    std::size_t nOfPlaces = 0;
    Buffer<std::uint32_t> place;
    Buffer<Vector3D> placePositions;
};

} // namespace

std::vector<std::uint32_t> SurfelEstimation::spatialOrder(const std::vector<Vector3D>& positions)
{
    const std::size_t n = positions.size();
    if (n == 0)
        return {};
    const PointCloud::Box box = PointCloud::boxAround(positions);
    // In double: the box of a far-flung model may be wider than a float can say.
    double extent = 0.0;
    for (int c = 0; c < 3; ++c)
        extent = std::max(extent, double(box.high[c]) - double(box.low[c]));
    // Key: the Morton code above the point's index, so one 64-bit sort orders both; the code gets
    // what the index leaves, which is still far finer than the cache needs.
    const int indexBits = std::bit_width(n - 1);
    const int axisBits = std::min(21, (64 - indexBits) / 3);
    const double cells = double((std::uint64_t(1) << axisBits) - 1);
    const double scale = extent > 0.0 ? cells / extent : 0.0;
    Buffer<std::uint64_t> keys(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            std::uint64_t code = 0;
            for (int c = 0; c < 3; ++c) {
                // Clamped: rounding may step past the last cell, and a NaN becomes cell 0.
                const double cell = std::min(cells, std::max(0.0, (double(positions[i][c]) - box.low[c]) * scale));
                code |= spreadBits(std::uint64_t(cell)) << c;
            }
            keys[i] = code << indexBits | i;
        }
    });
    {
        Buffer<std::uint64_t> scratch(n);
        sortKeys(keys.data(), scratch.data(), n, indexBits + 3 * axisBits);
    }
    sortCellsByPlace(keys.data(), n, indexBits, positions.data());
    std::vector<std::uint32_t> order(n);
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            order[i] = std::uint32_t(keys[i] & indexMask);
    });
    return order;
}

SurfelEstimation::Neighbours SurfelEstimation::findNeighbours(const std::vector<Vector3D>& positions, unsigned int k)
{
    const std::size_t n = positions.size();
    Neighbours result;
    result.k = k;
    result.indices.resize(n * k);
    result.spacing.resize(n);
    const KnnIndex index(positions.data(), n, 10);
    searchAll(index, positions.data(), n, k, result.indices.data(), result.spacing.data(),
              [](std::size_t, const std::uint32_t*) {});
    return result;
}

void SurfelEstimation::tangentBasis(const Vector3D& normal, Vector3D& axisOne, Vector3D& axisTwo)
{
    // Duff et al., "Building an orthonormal basis, revisited" (2017): continuous except at one pole.
    const float sign = std::copysign(1.0f, normal.z);
    const float a = -1.0f / (sign + normal.z);
    const float b = normal.x * normal.y * a;
    axisOne = Vector3D(1.0f + sign * normal.x * normal.x * a, sign * b, -sign * normal.x);
    axisTwo = Vector3D(b, sign + normal.y * normal.y * a, -normal.y);
}

void SurfelEstimation::complete(PointCloud& cloud)
{
    const std::size_t n = cloud.getNofPoints();
    if (n == 0)
        return;
    const bool normalsGiven = !cloud.normals.empty();
    const bool needNormals = !normalsGiven || std::any_of(cloud.normals.begin(), cloud.normals.end(), isUnknown);
    const bool axesGiven = !cloud.axisOne.empty() && !cloud.axisTwo.empty();
    const bool needAxes = !axesGiven || hasUnknownAxes(cloud);
    if (!needNormals && !needAxes)
        return;
    const bool radiiUsable = !cloud.radii.empty() && std::all_of(cloud.radii.begin(), cloud.radii.end(), isUsableRadius);
    if (!axesGiven) {
        cloud.axisOne.clear();
        cloud.axisTwo.clear();
    }
    const float longest = longestAxis(cloud);

    if (!needNormals && radiiUsable) {
        if (!axesGiven) {
            resizeLarge(cloud.axisOne, n);
            resizeLarge(cloud.axisTwo, n);
        }
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                if (isUnknownAxes(cloud.axisOne[i], cloud.axisTwo[i]))
                    setAxes(cloud, i, cloud.normals[i], std::clamp(cloud.radii[i], shortestAxis, longest));
        });
        return;
    }

    // The work runs along the Morton order, where neighbours in space are neighbours in memory.
    const std::vector<std::uint32_t> order = spatialOrder(cloud.positions);
    Buffer<Vector3D> positions(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            positions[i] = cloud.positions[order[i]];
    });
    const Places places(positions);
    const bool withCopies = places.withCopies();
    const std::size_t m = places.count();
    const auto placeOf = [&](std::size_t i) { return places.of(i); };
    const Vector3D* points = withCopies ? places.positions() : positions.data();

    std::unique_ptr<KnnIndex> index = std::make_unique<KnnIndex>(points, m, 10);

    // The place of each point in the order: the last pass then reads at random and writes in
    // sequence, which costs less than the other way round. A place's normal is known when one of
    // its points has one: the first such point's.
    Buffer<std::uint32_t> rank(n);
    Buffer<Vector3D> normals(needNormals ? m : 0);
    Buffer<std::uint8_t> known(needNormals ? m : 0);
    if (needNormals && withCopies)
        std::fill(known.data(), known.data() + m, std::uint8_t(0));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            rank[order[i]] = std::uint32_t(i);
    });
    if (needNormals) {
        const auto takeNormal = [&](std::size_t i) {
            const Vector3D given = normalsGiven ? cloud.normals[order[i]] : Vector3D();
            const std::uint32_t p = placeOf(i);
            if (withCopies && known[p])
                return;
            known[p] = !isUnknown(given);
            normals[p] = given;
        };
        if (withCopies)
            for (std::size_t i = 0; i < n; ++i)
                takeNormal(i);
        else
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    takeNormal(i);
            });
    }

    const unsigned int k = nOfNeighbours;
    Buffer<std::uint32_t> rows(m * k);
    Buffer<float> spacing(m);
    bool unmeasured = false;
    // Sizing the outputs zeroes them on one thread each: done meanwhile.
    tbb::parallel_invoke(
        [&] {
            unmeasured = searchAll(*index, points, m, k, rows.data(), spacing.data(),
                                   [&](std::size_t i, const std::uint32_t* row) {
                                       if (needNormals && !known[i])
                                           normals[i] = pcaNormal(points, row, k);
                                   });
        },
        [&] {
            if (!normalsGiven)
                resizeLarge(cloud.normals, n);
        },
        [&] {
            if (!axesGiven)
                resizeLarge(cloud.axisOne, n);
        },
        [&] {
            if (!axesGiven)
                resizeLarge(cloud.axisTwo, n);
        });
    index.reset();
    if (needNormals)
        NormalOrientation::orient(std::span<const Vector3D>(points, m), rows.data(), k,
                                  std::span<const std::uint8_t>(known.data(), m), std::span<Vector3D>(normals.data(), m));

    const float fallback = needAxes && unmeasured ? fallbackSpacing(spacing.data(), m) : 1.0f;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t target = r.begin(); target != r.end(); ++target) {
            const std::uint32_t p = placeOf(rank[target]);
            if (needNormals && isUnknown(cloud.normals[target]))
                cloud.normals[target] = normals[p];
            if (!needAxes || !isUnknownAxes(cloud.axisOne[target], cloud.axisTwo[target]))
                continue;
            float length = cloud.radii.empty() ? 0.0f : cloud.radii[target];
            if (!isUsableRadius(length))
                length = axisFactor * (spacing[p] > 0.0f ? spacing[p] : fallback);
            setAxes(cloud, target, cloud.normals[target], std::clamp(length, shortestAxis, longest));
        }
    });
}
