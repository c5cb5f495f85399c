#pragma once

#include "PlyHeader.h"
#include "PointCloud.h"

#include <vector>

// How the properties of a PLY vertex element become surfel attributes: which property feeds
// which attribute (by the usual names and a few common aliases), and which attribute groups are
// complete. Readers gather a row's values by target and hand them to store().
class PlyVertexLayout
{
public:
    enum Target { X, Y, Z, NX, NY, NZ, Red, Green, Blue, Alpha, Radius, A1X, A1Y, A1Z, A2X, A2Y, A2Z, Flags, nOfTargets, Unused = -1 };

    // Throws ReadError when x, y or z is missing; incomplete groups are ignored with a warning.
    PlyVertexLayout(const PlyHeader::Element& vertex, QStringList& warnings);

    Target getTarget(std::size_t property) const { return propertyTargets[property]; }

    void allocate(PointCloud& cloud, std::size_t n) const;
    void store(PointCloud& cloud, std::size_t i, const double* values) const;

private:
    bool group(Target first, Target last, const char* what, QStringList& warnings) const;

    std::vector<Target> propertyTargets;
    bool present[nOfTargets] = {};
    PlyHeader::Type types[nOfTargets] = {};
    bool hasNormals = false, hasColors = false, hasAlpha = false, hasAxes = false;
};
