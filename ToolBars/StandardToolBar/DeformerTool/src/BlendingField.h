#pragma once

#include "Vector3D.h"

#include <cstdint>
#include <memory>

class NeighbourHood;
class Neighbours;

// Maps a blending field value d in [0, 1] to the weight a deformation step is scaled by. The codes
// are stored and compared as numbers; they do not follow the order of the buttons on the form.
enum BlendingFunction {
    NO_BLENDING_FUNCTION = 0, // blend values are left as they are
    SMOOTH = 1,               // (d*d - 2d)^2
    LINEAR = 2,               // d
    QUADRATIC = 3,            // d*d
    HAT = 4                   // the non-monotonic "Hat" polynomial
};

// The weights of the four functions for a field value d.
float smoothFunction(float d);
float linearFunction(float d);
float quadraticFunction(float d);
float hatFunction(float d);
// The weight of function for d; NO_BLENDING_FUNCTION has none and gives d unchanged.
float blendingFunctionValue(BlendingFunction function, float d);

// The field D0 / (D0 + D1) exactly at point: D0 and D1 are the summed distances to the nearest
// surfels of the two regions, whose neighbourhoods are set to the same number of neighbours.
// A point with both sums 0 (on both regions at once) counts as fixed and gives 0.
float computeFieldValue(const NeighbourHood* zeroRegionNeighbourHood, const NeighbourHood* oneRegionNeighbourHood,
                        const Vector3D& point);
// The same with the queries' results in the caller's zeroNeighbours and oneNeighbours, so that
// threads that each bring their own can share the two neighbourhoods.
float computeFieldValue(const NeighbourHood& zeroRegionNeighbourHood, const NeighbourHood& oneRegionNeighbourHood,
                        const Vector3D& point, Neighbours& zeroNeighbours, Neighbours& oneNeighbours);
// The value from the two queries' results.
float fieldValueOf(const Neighbours& zeroNeighbours, const Neighbours& oneNeighbours);

// The blending field D0 / (D0 + D1) of summed distances to the nearest surfels of the fixed (zero)
// and the handle (one) region, sampled once on a regular grid over a slightly enlarged bounding
// box of the deformable part and read back by trilinear interpolation. It keeps neither the
// points nor the neighbourhoods it was built from and never changes afterwards. The nodes are
// sampled in parallel; every sample is the one a sequential pass computes.
class BlendingField
{
public:
    // The box around finite points. Minimum and maximum do not depend on the order in which the
    // points come (but for the sign of a zero, which the field's margin takes away), so boxes of
    // parts can be found in parallel and joined.
    struct Bounds
    {
        Vector3D low, high;
        bool empty = true;

        void add(const Vector3D& point);
        void add(const Bounds& other);
    };
    static Bounds boundsOf(const Vector3D* points, unsigned int nOfPoints);

    // Both neighbourhoods are already set to the same number of neighbours. The field covers the
    // points, or the bounds of the points.
    BlendingField(const Vector3D* points, unsigned int nOfPoints, unsigned int resolution,
                  const NeighbourHood* zeroRegionNeighbourHood, const NeighbourHood* oneRegionNeighbourHood);
    BlendingField(const Bounds& bounds, unsigned int resolution, const NeighbourHood* zeroRegionNeighbourHood,
                  const NeighbourHood* oneRegionNeighbourHood);
    BlendingField(const BlendingField&) = delete;
    BlendingField& operator=(const BlendingField&) = delete;

    // The field at a point inside the enlarged box. Points outside it (or not finite) are moved
    // onto the box first, so every lookup gives a value of the samples.
    float getValue(const Vector3D& point) const;
    // getValue of points[0, 4) into values[0, 4), the four at once: the same values.
    void getFourValues(const Vector3D* points, float* values) const;

    float getXMin() const { return xMin; }
    float getYMin() const { return yMin; }
    float getZMin() const { return zMin; }
    float getXMax() const { return xMax; }
    float getYMax() const { return yMax; }
    float getZMax() const { return zMax; }
    float getXSpacing() const { return xSpacing; }
    float getYSpacing() const { return ySpacing; }
    float getZSpacing() const { return zSpacing; }
    std::uint32_t getNofXSamples() const { return nOfXSamples; }
    std::uint32_t getNofYSamples() const { return nOfYSamples; }
    std::uint32_t getNofZSamples() const { return nOfZSamples; }
    std::uint32_t getNofSamples() const { return nOfXSamples * nOfYSamples * nOfZSamples; }
    float getSample(std::uint32_t i, std::uint32_t j, std::uint32_t k) const
    {
        return samples[(i * nOfYSamples + j) * nOfZSamples + k];
    }

private:
    void sizeBox(const Bounds& bounds, unsigned int resolution);
    void sample(const NeighbourHood& zeroRegionNeighbourHood, const NeighbourHood& oneRegionNeighbourHood);

    float xMin = 0.0f, xMax = 0.0f;
    float yMin = 0.0f, yMax = 0.0f;
    float zMin = 0.0f, zMax = 0.0f;
    float xSpacing = 0.0f, ySpacing = 0.0f, zSpacing = 0.0f;
    std::uint32_t nOfXSamples = 0, nOfYSamples = 0, nOfZSamples = 0;
    // Node (i, j, k) at index (i * nOfYSamples + j) * nOfZSamples + k: z varies fastest.
    std::unique_ptr<float[]> samples;
};
