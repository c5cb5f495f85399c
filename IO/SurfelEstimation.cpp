#include "SurfelEstimation.h"

#include "KnnIndex.h"
#include "NormalOrientation.h"

#include <Eigen/Eigenvalues>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>

namespace {

bool isUnknown(const Vector3D& n)
{
    return !n.isFinite() || n.getSquaredLength() == 0.0f;
}

// The direction of least spread of the neighbourhood: the normal up to its sign.
Vector3D pcaNormal(const std::vector<Vector3D>& positions, const std::uint32_t* row, unsigned int k)
{
    const Vector3D& origin = positions[row[0]];
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (unsigned int j = 0; j < k; ++j) {
        const Vector3D d = positions[row[j]] - origin;
        mean += Eigen::Vector3d(d.x, d.y, d.z);
    }
    mean /= double(k);
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (unsigned int j = 0; j < k; ++j) {
        const Vector3D d = positions[row[j]] - origin;
        const Eigen::Vector3d q = Eigen::Vector3d(d.x, d.y, d.z) - mean;
        covariance += q * q.transpose();
    }
    if (covariance.trace() <= 0.0)
        return Vector3D(0.0f, 0.0f, 1.0f);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    solver.computeDirect(covariance);
    const Eigen::Vector3d n = solver.eigenvectors().col(0);
    Vector3D normal(float(n.x()), float(n.y()), float(n.z()));
    if (normal.normalize() == 0.0f || !normal.isFinite())
        return Vector3D(0.0f, 0.0f, 1.0f);
    return normal;
}

void estimateNormals(const std::vector<Vector3D>& positions, const SurfelEstimation::Neighbours& neighbours,
                     std::vector<Vector3D>& normals)
{
    const std::size_t n = positions.size();
    std::vector<std::uint8_t> known(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            known[i] = !isUnknown(normals[i]);
            if (!known[i])
                normals[i] = pcaNormal(positions, neighbours.indices.data() + i * neighbours.k, neighbours.k);
        }
    });
    NormalOrientation::orient(positions, neighbours.indices.data(), neighbours.k, known, normals);
}

// Where the spacing cannot be measured (coincident points), the typical spacing of the model.
float fallbackSpacing(const std::vector<float>& spacing)
{
    std::vector<float> positive;
    for (float s : spacing)
        if (s > 0.0f)
            positive.push_back(s);
    if (positive.empty())
        return 1.0f;
    std::nth_element(positive.begin(), positive.begin() + std::ptrdiff_t(positive.size() / 2), positive.end());
    return positive[positive.size() / 2];
}

void estimateAxes(PointCloud& cloud, const SurfelEstimation::Neighbours* neighbours)
{
    const std::size_t n = cloud.getNofPoints();
    const float fallback = neighbours ? fallbackSpacing(neighbours->spacing) : 1.0f;
    cloud.axisOne.resize(n);
    cloud.axisTwo.resize(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            float length = cloud.radii.empty() ? 0.0f : cloud.radii[i];
            if (!(length > 0.0f) || !std::isfinite(length)) {
                const float spacing = neighbours ? neighbours->spacing[i] : 0.0f;
                length = SurfelEstimation::axisFactor * (spacing > 0.0f ? spacing : fallback);
            }
            Vector3D normal = cloud.normals[i];
            normal.normalize();
            Vector3D one, two;
            SurfelEstimation::tangentBasis(normal, one, two);
            cloud.axisOne[i] = one * length;
            cloud.axisTwo[i] = two * length;
        }
    });
}

bool allRadiiUsable(const std::vector<float>& radii)
{
    if (radii.empty())
        return false;
    for (float r : radii)
        if (!(r > 0.0f) || !std::isfinite(r))
            return false;
    return true;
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

} // namespace

std::vector<std::uint32_t> SurfelEstimation::spatialOrder(const std::vector<Vector3D>& positions)
{
    if (positions.empty())
        return {};
    Vector3D low = positions[0], high = positions[0];
    for (const Vector3D& p : positions)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    float extent = 0.0f;
    for (int c = 0; c < 3; ++c)
        extent = std::max(extent, high[c] - low[c]);
    const float scale = extent > 0.0f ? float((1 << 21) - 1) / extent : 0.0f;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(positions.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            std::uint64_t code = 0;
            for (int c = 0; c < 3; ++c)
                code |= spreadBits(std::uint64_t((positions[i][c] - low[c]) * scale)) << c;
            keys[i] = {code, std::uint32_t(i)};
        }
    });
    tbb::parallel_sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order(positions.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].second;
    return order;
}

namespace {

template <class T>
std::vector<T> gather(const std::vector<T>& values, const std::vector<std::uint32_t>& order)
{
    if (values.empty())
        return {};
    std::vector<T> result(order.size());
    tbb::parallel_for(std::size_t(0), order.size(), [&](std::size_t i) { result[i] = values[order[i]]; });
    return result;
}

template <class T>
void scatter(const std::vector<T>& values, const std::vector<std::uint32_t>& order, std::vector<T>& target)
{
    target.resize(order.size());
    tbb::parallel_for(std::size_t(0), order.size(), [&](std::size_t i) { target[order[i]] = values[i]; });
}

void completeInOrder(PointCloud& cloud, bool needNormals, bool needAxes)
{
    SurfelEstimation::Neighbours neighbours;
    const bool needNeighbours = needNormals || !allRadiiUsable(cloud.radii);
    if (needNeighbours)
        neighbours = SurfelEstimation::findNeighbours(cloud.positions);
    if (needNormals)
        estimateNormals(cloud.positions, neighbours, cloud.normals);
    if (needAxes)
        estimateAxes(cloud, needNeighbours ? &neighbours : nullptr);
}

} // namespace

SurfelEstimation::Neighbours SurfelEstimation::findNeighbours(const std::vector<Vector3D>& positions, unsigned int k)
{
    const std::size_t n = positions.size();
    Neighbours result;
    result.k = k;
    result.indices.resize(n * k);
    result.spacing.resize(n);
    const KnnIndex index(positions.data(), n, 10);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint32_t> found;
        std::vector<float> squaredDistances;
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            index.search(positions[i], k, found, squaredDistances);
            std::uint32_t* row = result.indices.data() + i * k;
            const std::size_t m = found.size();
            std::copy(found.begin(), found.end(), row);
            std::fill(row + m, row + k, std::uint32_t(i));
            float spacing = 0.0f;
            if (m > 1) {
                spacing = std::sqrt(squaredDistances[std::min<std::size_t>(spacingNeighbour, m - 1)]);
                if (spacing == 0.0f)
                    spacing = std::sqrt(squaredDistances[m - 1]);
            }
            result.spacing[i] = spacing;
        }
    });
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
    if (cloud.normals.empty())
        cloud.normals.assign(n, Vector3D(0.0f, 0.0f, 0.0f));
    const bool needNormals = std::any_of(cloud.normals.begin(), cloud.normals.end(), isUnknown);
    const bool needAxes = cloud.axisOne.empty() || cloud.axisTwo.empty();
    if (!needNormals && !needAxes)
        return;
    const std::vector<std::uint32_t> order = spatialOrder(cloud.positions);
    PointCloud ordered;
    ordered.positions = gather(cloud.positions, order);
    ordered.normals = gather(cloud.normals, order);
    ordered.radii = gather(cloud.radii, order);
    completeInOrder(ordered, needNormals, needAxes);
    scatter(ordered.normals, order, cloud.normals);
    if (needAxes) {
        scatter(ordered.axisOne, order, cloud.axisOne);
        scatter(ordered.axisTwo, order, cloud.axisTwo);
    }
}
