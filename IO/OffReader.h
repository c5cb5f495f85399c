#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads OFF text meshes and point sets, including the COFF (vertex colours), NOFF (vertex normals)
// and STOFF (texture coordinates, skipped) variants; '#' starts a comment. One vertex or face a
// line; face colours are skipped.
class OffReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
