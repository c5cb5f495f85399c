#include "NeighbourHood.h"

#include "KnnIndex.h"

#include <algorithm>

NeighbourHood::NeighbourHood(const Vector3D* points, unsigned int nOfPoints, unsigned int leafSize)
    : points(points), index(std::make_unique<KnnIndex>(points, nOfPoints, leafSize))
{
}

NeighbourHood::~NeighbourHood() = default;

void NeighbourHood::setNofNeighbours(unsigned int k)
{
    requestedNeighbours = k;
    nOfNeighbours = static_cast<unsigned int>(std::min<std::size_t>(k, index->getNofSearchablePoints()));
}

void NeighbourHood::setSourcePoint(const Vector3D& point)
{
    findNeighbours(point, last);
    nOfNeighbours = last.size();
}

void NeighbourHood::findNeighbours(const Vector3D& point, Neighbours& neighbours) const
{
    index->search(point, requestedNeighbours, neighbours);
}
