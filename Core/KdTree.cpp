/*
 * Passes queries on to KnnIndex; setNOfNeighbours must come first, since the initial count of 0
 * finds nothing, and a new count applies from the next query.
 */
#include "KdTree.h"

#include "KnnIndex.h"

KdTree::KdTree(const Vector3D* points, unsigned int nOfPoints, unsigned int leafSize)
    : index(std::make_unique<KnnIndex>(points, nOfPoints, leafSize))
{
}

KdTree::~KdTree() = default;

void KdTree::setNOfNeighbours(unsigned int k)
{
    requestedNeighbours = k;
}

void KdTree::queryPosition(const Vector3D& position)
{
    findNeighbours(position, last);
}

void KdTree::findNeighbours(const Vector3D& position, Neighbours& neighbours) const
{
    index->search(position, requestedNeighbours, neighbours);
}
