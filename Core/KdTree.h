#pragma once

#include "Neighbours.h"
#include "Vector3D.h"

#include <cmath>
#include <memory>

class KnnIndex;

// k-nearest-neighbour queries like NeighbourHood, reporting Euclidean (not squared) distances.
// The array of points is the caller's, is not copied and must outlive the tree. queryPosition keeps
// the results of the last query here; findNeighbours leaves them to the caller, so that threads
// can share one tree.
class KdTree
{
public:
    KdTree(const Vector3D* points, unsigned int nOfPoints, unsigned int leafSize = 10);
    virtual ~KdTree();
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;

    void setNOfNeighbours(unsigned int k);
    void queryPosition(const Vector3D& position);

    // Results of the last query, by increasing distance.
    unsigned int getNOfFoundNeighbours() const { return last.size(); }
    unsigned int getFoundNeighbourIndex(unsigned int i) const { return last.getIndex(i); }
    float getFoundNeighbourDistance(unsigned int i) const { return distanceOf(last, i); }

    // The query of queryPosition, with the same results, into neighbours; the results of the last
    // queryPosition stay as they are. distanceOf gives the distances as getFoundNeighbourDistance.
    void findNeighbours(const Vector3D& position, Neighbours& neighbours) const;
    static float distanceOf(const Neighbours& neighbours, unsigned int i)
    {
        return std::sqrt(neighbours.getSquaredDistance(i));
    }

private:
    std::unique_ptr<KnnIndex> index;
    unsigned int requestedNeighbours = 0;
    Neighbours last;
};
