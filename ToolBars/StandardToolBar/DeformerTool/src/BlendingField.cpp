// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "BlendingField.h"

#include "FloatLanes.h"
#include "NeighbourHood.h"

#include <algorithm>
#include <cmath>

namespace {

// The float nearest 1/3, widened: the grid counts depend on it.
constexpr double oneThird = double(0.33333334f);

// A node count along one axis: at least 2, and never more than a grid of this resolution can need
// (the box's margin keeps its extents within a fixed ratio of one another).
std::uint32_t sampleCount(float extent, unsigned int resolution, double cubeEdge)
{
    const double count = double(extent * float(resolution)) / cubeEdge;
    const double largest = 16.0 * double(resolution) + 2.0;
    if (!(count >= 2.0))
        return 2;
    return std::uint32_t(std::min(count, largest));
}

using Lanes = FloatLanes::Floats;
using IntLanes = FloatLanes::Ints;
using FloatLanes::splat;

// Scales a coordinate into node units of one axis and splits it into a cell index and a fraction;
// coordinates off the axis (or NaN) are moved onto its ends.
void cellOf(float nodeUnits, std::uint32_t nOfSamples, std::uint32_t& index, float& fraction)
{
    const float last = float(nOfSamples - 1);
    if (!(nodeUnits > 0.0f))
        nodeUnits = 0.0f;
    else if (nodeUnits > last)
        nodeUnits = last;
    // Not negative here, so truncation is the floor.
    index = std::min(std::uint32_t(nodeUnits), nOfSamples - 2);
    fraction = nodeUnits - float(index);
}

// The same for four coordinates at once, step by step as above in every lane.
void cellOf(Lanes nodeUnits, std::uint32_t nOfSamples, IntLanes& index, Lanes& fraction)
{
    const Lanes last = splat(float(nOfSamples - 1));
    nodeUnits = nodeUnits > 0.0f ? (nodeUnits > last ? last : nodeUnits) : splat(0.0f);
    const IntLanes truncated = __builtin_convertvector(nodeUnits, IntLanes);
    const IntLanes limit = IntLanes{} + std::int32_t(nOfSamples - 2);
    index = truncated < limit ? truncated : limit;
    fraction = nodeUnits - __builtin_convertvector(index, Lanes);
}

// The trilinear mean of the eight samples s(a, b, c) of a cell, a, b, c in {0, 1}; the same
// expression for one point (float) and for four (Lanes).
template <class Scalar, class Sample>
Scalar interpolate(Scalar tx, Scalar ty, Scalar tz, const Sample& s)
{
    return (1.0f - tz) * ((1.0f - ty) * ((1.0f - tx) * s(0, 0, 0) + tx * s(1, 0, 0))
                          + ty * ((1.0f - tx) * s(0, 1, 0) + tx * s(1, 1, 0)))
        + tz * ((1.0f - tx) * (1.0f - ty) * s(0, 0, 1) + tx * (1.0f - ty) * s(1, 0, 1)
                + (1.0f - tx) * ty * s(0, 1, 1) + tx * ty * s(1, 1, 1));
}

} // namespace

float smoothFunction(float d)
{
    const float t = d * d - 2.0f * d;
    return t * t;
}

float linearFunction(float d)
{
    return d;
}

float quadraticFunction(float d)
{
    return d * d;
}

float hatFunction(float d)
{
    const float c1 = 107.638885f;
    const float c2 = 43.055557f;
    const float c3 = 88.111115f;
    const float c4 = 24.527779f;
    const float s = d * d;
    return (c1 - d * c2) * (s * s) - d * s * c3 + s * c4;
}

float blendingFunctionValue(BlendingFunction function, float d)
{
    switch (function) {
    case SMOOTH:
        return smoothFunction(d);
    case LINEAR:
        return linearFunction(d);
    case QUADRATIC:
        return quadraticFunction(d);
    case HAT:
        return hatFunction(d);
    case NO_BLENDING_FUNCTION:
        break;
    }
    return d;
}

float computeFieldValue(const NeighbourHood* zeroRegionNeighbourHood, const NeighbourHood* oneRegionNeighbourHood,
                        const Vector3D& point)
{
    Neighbours zeroNeighbours, oneNeighbours;
    return computeFieldValue(*zeroRegionNeighbourHood, *oneRegionNeighbourHood, point, zeroNeighbours, oneNeighbours);
}

float computeFieldValue(const NeighbourHood& zeroRegionNeighbourHood, const NeighbourHood& oneRegionNeighbourHood,
                        const Vector3D& point, Neighbours& zeroNeighbours, Neighbours& oneNeighbours)
{
    zeroRegionNeighbourHood.findNeighbours(point, zeroNeighbours);
    oneRegionNeighbourHood.findNeighbours(point, oneNeighbours);
    return fieldValueOf(zeroNeighbours, oneNeighbours);
}

float fieldValueOf(const Neighbours& zeroNeighbours, const Neighbours& oneNeighbours)
{
    // Both are set to the same k; the smaller count only differs when a query found fewer points.
    const unsigned int k = std::min(zeroNeighbours.size(), oneNeighbours.size());
    float zeroSum = 0.0f;
    float oneSum = 0.0f;
    for (unsigned int i = 0; i < k; ++i) {
        zeroSum += std::sqrt(zeroNeighbours.getSquaredDistance(i));
        oneSum += std::sqrt(oneNeighbours.getSquaredDistance(i));
    }
    const float value = zeroSum / (zeroSum + oneSum);
    return std::isfinite(value) ? value : 0.0f;
}

void BlendingField::Bounds::add(const Vector3D& p)
{
    if (!p.isFinite())
        return;
    if (empty) {
        low = high = p;
        empty = false;
        return;
    }
    low = Vector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
}

void BlendingField::Bounds::add(const Bounds& other)
{
    if (!other.empty) {
        add(other.low);
        add(other.high);
    }
}

BlendingField::Bounds BlendingField::boundsOf(const Vector3D* points, unsigned int nOfPoints)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<unsigned int>(0, nOfPoints, 16384), Bounds{},
        [points](const tbb::blocked_range<unsigned int>& range, Bounds bounds) {
            for (unsigned int i = range.begin(); i != range.end(); ++i)
                bounds.add(points[i]);
            return bounds;
        },
        [](Bounds a, const Bounds& b) {
            a.add(b);
            return a;
        });
}

BlendingField::BlendingField(const Vector3D* points, unsigned int nOfPoints, unsigned int resolution,
                             const NeighbourHood* zeroRegionNeighbourHood, const NeighbourHood* oneRegionNeighbourHood)
    : BlendingField(boundsOf(points, nOfPoints), resolution, zeroRegionNeighbourHood, oneRegionNeighbourHood)
{
}

BlendingField::BlendingField(const Bounds& bounds, unsigned int resolution, const NeighbourHood* zeroRegionNeighbourHood,
                             const NeighbourHood* oneRegionNeighbourHood)
{
    sizeBox(bounds, std::max(resolution, 1u));
    sample(*zeroRegionNeighbourHood, *oneRegionNeighbourHood);
}

void BlendingField::sizeBox(const Bounds& bounds, unsigned int resolution)
{
    const Vector3D low = bounds.empty ? Vector3D(0.0f, 0.0f, 0.0f) : bounds.low;
    const Vector3D high = bounds.empty ? Vector3D(0.0f, 0.0f, 0.0f) : bounds.high;

    const float largestExtent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    float margin = largestExtent / float(resolution);
    const auto enlarge = [&](float m) {
        xMin = low.x - m;
        yMin = low.y - m;
        zMin = low.z - m;
        xMax = high.x + m;
        yMax = high.y + m;
        zMax = high.z + m;
        return xMax > xMin && yMax > yMin && zMax > zMin && std::isfinite(xMax - xMin)
            && std::isfinite(yMax - yMin) && std::isfinite(zMax - zMin);
    };
    // A box without extent (a single point, or all in one place) or one whose margin is lost in
    // the coordinates' precision cannot size a grid: give it a margin of its own.
    if (!(margin > 0.0f) || !enlarge(margin)) {
        const float largestCoordinate = std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(low.z),
                                                  std::fabs(high.x), std::fabs(high.y), std::fabs(high.z)});
        margin = std::max({margin, 1.0f, 1e-3f * largestCoordinate});
        enlarge(margin);
    }

    const float lx = xMax - xMin, ly = yMax - yMin, lz = zMax - zMin;
    const float volume = lx * ly * lz;
    double cubeEdge = std::pow(double(volume), oneThird);
    if (!(cubeEdge > 0.0) || !std::isfinite(cubeEdge))
        cubeEdge = std::cbrt(double(lx)) * std::cbrt(double(ly)) * std::cbrt(double(lz));
    nOfXSamples = sampleCount(lx, resolution, cubeEdge);
    nOfYSamples = sampleCount(ly, resolution, cubeEdge);
    nOfZSamples = sampleCount(lz, resolution, cubeEdge);
    xSpacing = lx / float(nOfXSamples - 1);
    ySpacing = ly / float(nOfYSamples - 1);
    zSpacing = lz / float(nOfZSamples - 1);
}

void BlendingField::sample(const NeighbourHood& zeroRegionNeighbourHood, const NeighbourHood& oneRegionNeighbourHood)
{
    const std::size_t nOfSamples = std::size_t(nOfXSamples) * nOfYSamples * nOfZSamples;
    samples = std::make_unique_for_overwrite<float[]>(nOfSamples);
    // Each node's queries are its own: a task takes rows of nodes along z, with query results of
    // its own. Along a row, the last node's neighbours bound the search of the next one, which
    // then finds the same points sooner.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, nOfXSamples * nOfYSamples),
                      [&](const tbb::blocked_range<std::uint32_t>& rows) {
                          Neighbours zeroNeighbours[2], oneNeighbours[2];
                          for (std::uint32_t row = rows.begin(); row != rows.end(); ++row) {
                              const std::uint32_t i = row / nOfYSamples, j = row % nOfYSamples;
                              float* sample = samples.get() + std::size_t(row) * nOfZSamples;
                              for (std::uint32_t k = 0; k < nOfZSamples; ++k) {
                                  const Vector3D node(xMin + float(i) * xSpacing, yMin + float(j) * ySpacing,
                                                      zMin + float(k) * zSpacing);
                                  Neighbours& zero = zeroNeighbours[k & 1];
                                  Neighbours& one = oneNeighbours[k & 1];
                                  if (k == 0) {
                                      zeroRegionNeighbourHood.findNeighbours(node, zero);
                                      oneRegionNeighbourHood.findNeighbours(node, one);
                                  } else {
                                      zeroRegionNeighbourHood.findNeighboursNear(node, zeroNeighbours[~k & 1], zero);
                                      oneRegionNeighbourHood.findNeighboursNear(node, oneNeighbours[~k & 1], one);
                                  }
                                  sample[k] = fieldValueOf(zero, one);
                              }
                          }
                      });
    // The minimum of the same values in any order is the same value.
    const float smallest = *std::min_element(samples.get(), samples.get() + nOfSamples);
    // Shifting by four times the minimum makes a wide band around the fixed part exactly 0.
    const float shift = 4.0f * smallest;
    for (std::size_t i = 0; i < nOfSamples; ++i) {
        const float value = samples[i] - shift;
        samples[i] = value < 0.0f ? 0.0f : value;
    }
}

float BlendingField::getValue(const Vector3D& point) const
{
    std::uint32_t ix, iy, iz;
    float tx, ty, tz;
    cellOf((point.x - xMin) / xSpacing, nOfXSamples, ix, tx);
    cellOf((point.y - yMin) / ySpacing, nOfYSamples, iy, ty);
    cellOf((point.z - zMin) / zSpacing, nOfZSamples, iz, tz);
    const auto s = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return samples[((ix + a) * nOfYSamples + (iy + b)) * nOfZSamples + (iz + c)];
    };
    return interpolate(tx, ty, tz, s);
}

void BlendingField::getFourValues(const Vector3D* points, float* values) const
{
    const auto lanes = [points](float Vector3D::*coordinate) {
        return Lanes{points[0].*coordinate, points[1].*coordinate, points[2].*coordinate, points[3].*coordinate};
    };
    IntLanes ix, iy, iz;
    Lanes tx, ty, tz;
    cellOf((lanes(&Vector3D::x) - xMin) / xSpacing, nOfXSamples, ix, tx);
    cellOf((lanes(&Vector3D::y) - yMin) / ySpacing, nOfYSamples, iy, ty);
    cellOf((lanes(&Vector3D::z) - zMin) / zSpacing, nOfZSamples, iz, tz);
    // ((ix + a) * ny + (iy + b)) * nz + (iz + c), as the index of getValue.
    const std::int32_t ny = std::int32_t(nOfYSamples), nz = std::int32_t(nOfZSamples);
    const IntLanes base = (ix * ny + iy) * nz + iz;
    const auto s = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        const std::int32_t offset = (a * ny + b) * nz + c;
        return Lanes{samples[base[0] + offset], samples[base[1] + offset], samples[base[2] + offset],
                          samples[base[3] + offset]};
    };
    const Lanes result = interpolate(tx, ty, tz, s);
    for (std::size_t j = 0; j < FloatLanes::lanes; ++j)
        values[j] = result[j];
}
