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

// The nearby query's points are as many as this one needs, so the farthest of them from point
// bounds its k-th distance. The bound is widened by far more than the rounding of any squared
// distance, so that no part of the tree that holds one of the nearest points is passed over.
void NeighbourHood::findNeighboursNear(const Vector3D& point, const Neighbours& nearby, Neighbours& neighbours) const
{
    const std::size_t wanted = std::min<std::size_t>(requestedNeighbours, index->getNofSearchablePoints());
    if (wanted == 0 || nearby.size() != wanted) {
        findNeighbours(point, neighbours);
        return;
    }
    double farthest = 0.0;
    for (unsigned int i = 0; i < nearby.size(); ++i) {
        const Vector3D& p = points[nearby.getIndex(i)];
        const double dx = double(p.x) - double(point.x), dy = double(p.y) - double(point.y),
                     dz = double(p.z) - double(point.z);
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    index->search(point, requestedNeighbours, neighbours, float(farthest * (1.0 + 1.0 / 1024.0)));
}
