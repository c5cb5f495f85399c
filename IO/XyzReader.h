#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads XYZ, XYZN and PWN text: x y z, or x y z nx ny nz, one point a line ('#' starts a comment).
// The first point's line decides whether normals are read; further numbers on a line are ignored.
// Large files are parsed in parallel, in slices that start at line breaks.
class XyzReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
