#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads PLY (ascii, binary little and big endian, any scalar type for any property) into a point
// cloud: the vertex element's positions and, where present, normals, colours, radius, tangent axes
// and flags; the face element's vertex lists. Other properties and elements are skipped. Throws
// ReadError with the line (ascii) or byte offset (binary) of the fault.
class PlyReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
