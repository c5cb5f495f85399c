#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads PCD files (Point Cloud Library), ascii or binary data (PcdHeader): fields x y z (required),
// normal_x normal_y normal_z when all three are there, and a colour in rgb or rgba, packed as
// 0x00RRGGBB either in a float's bits (TYPE F, SIZE 4) or in an unsigned (TYPE U, SIZE 4); the
// colour's alpha is taken as opaque. Other fields, of any type, size and count, are skipped. Points
// with NaN coordinates (the holes of an organised cloud) are left to SurfelFileReader, which drops
// them. Binary data is read in parallel.
class PcdReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
