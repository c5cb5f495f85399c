#pragma once

#include <cstddef>
#include <cstdint>

// The public header block of a LAS file (ASPRS LiDAR exchange format, versions 1.0 to 1.4), all
// little endian: the "LASF" signature, the version, the header's size, the offset to the point
// data, the point data record format (0 to 10) and record length, the point count (the legacy
// 32-bit one, or from 1.4 on the 64-bit one when it is set), and the scale and offset of x y z.
// The variable length records between the header and the points are skipped.
class LasHeader
{
public:
    // Checks everything against the file's size before anything is allocated; throws ReadError
    // naming the byte and the fault. Compressed points (LAZ: the format's top bits set) are
    // refused by name.
    static LasHeader parse(const unsigned char* data, std::size_t size);

    // Bytes of the fields that a record of the format has, at least; 0 for an unknown format.
    static std::size_t recordSizeOf(int pointFormat);
    // Where red, green and blue (16 bits each) sit in a record; -1 when the format has no colour.
    static int colourOffsetOf(int pointFormat);

    int versionMajor = 1;
    int versionMinor = 2;
    int pointFormat = 0;
    std::size_t recordLength = 0;
    std::size_t pointDataOffset = 0;
    std::uint64_t nOfPoints = 0;
    double scale[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
    double high[3] = {0, 0, 0}; // the bounds the header states
    double low[3] = {0, 0, 0};
};
