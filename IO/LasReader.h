#pragma once

#include "PointCloud.h"

#include <cstddef>

// Reads the points of a LAS file (LasHeader): each coordinate is the record's 32-bit integer times
// the header's scale plus its offset, rounded to float. Formats 2, 3, 5, 7, 8 and 10 carry 16-bit
// red, green and blue: they are taken to 8 bits by their high byte, unless no value in the file
// exceeds 255 (a file written with 8-bit colours), when they are taken as they are. Other fields
// (intensity, returns, classes, GPS time, waveforms, extra bytes past the format's own) are
// skipped; normals are left to the estimation. Coordinates too large for float to hold to the
// file's own resolution give a warning. Records are read in parallel.
class LasReader
{
public:
    static PointCloud read(const char* data, std::size_t size);
};
