#pragma once

#include "Vector3D.h"

#include <cstdint>
#include <memory>
#include <vector>

class KnnIndex;

// k-nearest-neighbour queries over a caller-owned array of points, which is not copied and must
// outlive the neighbourhood. leafSize is the search tree's leaf size. The effective k is
// min(requested, number of finite points); points with NaN or infinite coordinates are never found.
class NeighbourHood
{
public:
    NeighbourHood(const Vector3D* points, unsigned int nOfPoints, unsigned int leafSize = 10);
    virtual ~NeighbourHood();
    NeighbourHood(const NeighbourHood&) = delete;
    NeighbourHood& operator=(const NeighbourHood&) = delete;

    void setNofNeighbours(unsigned int k);
    // The number of results of the last query (nearest first); before any query, the effective k.
    // A query at a non-finite point finds nothing.
    unsigned int getNofNeighbours() const { return nOfNeighbours; }

    // Runs the query. A point that is one of the points comes first, at distance 0.
    void setSourcePoint(const Vector3D& point);

    float getSquaredDistance(unsigned int i) const { return squaredDistances[i]; }
    unsigned int getNeighbourPositionIndex(unsigned int i) const { return indices[i]; }
    const Vector3D& getNeighbourPosition(unsigned int i) const { return points[indices[i]]; }

private:
    const Vector3D* points;
    std::unique_ptr<KnnIndex> index;
    unsigned int requestedNeighbours = 0;
    unsigned int nOfNeighbours = 0;
    std::vector<std::uint32_t> indices;
    std::vector<float> squaredDistances;
};
