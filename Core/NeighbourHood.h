#pragma once

#include "Neighbours.h"
#include "Vector3D.h"

#include <memory>

class KnnIndex;

// k-nearest-neighbour queries over a caller-owned array of points, which is not copied and must
// outlive the neighbourhood. leafSize is the search tree's leaf size. The effective k is
// min(requested, number of finite points); points with NaN or infinite coordinates are never found.
// setSourcePoint keeps the results of the last query here; findNeighbours leaves them to the
// caller, so that threads can share one neighbourhood.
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

    float getSquaredDistance(unsigned int i) const { return last.getSquaredDistance(i); }
    unsigned int getNeighbourPositionIndex(unsigned int i) const { return last.getIndex(i); }
    const Vector3D& getNeighbourPosition(unsigned int i) const { return points[last.getIndex(i)]; }

    // The query of setSourcePoint, with the same results, into neighbours; the results of the last
    // setSourcePoint stay as they are.
    void findNeighbours(const Vector3D& point, Neighbours& neighbours) const;
    // The same results as findNeighbours, sooner when nearby holds the results of a query close
    // to point (the next node of a grid, say): those points bound how far the search must look.
    void findNeighboursNear(const Vector3D& point, const Neighbours& nearby, Neighbours& neighbours) const;

private:
    const Vector3D* points;
    std::unique_ptr<KnnIndex> index;
    unsigned int requestedNeighbours = 0;
    unsigned int nOfNeighbours = 0;
    Neighbours last;
};
