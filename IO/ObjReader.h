#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads the geometry of Wavefront OBJ text: vertices ('v x y z', optionally followed by a colour
// r g b in 0-1), vertex normals ('vn') and faces ('f' with v, v/vt, v//vn or v/vt/vn corners,
// negative indices counting back). Normals reach the vertices through the faces' v//vn pairs, or
// by index when there are as many normals as vertices. Other statements are skipped.
class ObjReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
