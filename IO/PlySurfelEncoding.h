#pragma once

#include "SurfelInterface.h"

#include <QByteArray>

#include <cstddef>

// The PLY files the editor writes, binary little endian or ascii: x y z nx ny nz (float),
// red green blue (uchar), axis1_x axis1_y axis1_z axis2_x axis2_y axis2_z (float), flags (uint),
// the display flags left out.
class PlySurfelEncoding
{
public:
    static QByteArray header(std::size_t nOfSurfels, bool ascii);
    static void appendBinary(QByteArray& out, const SurfelInterface& s);
    static void appendAscii(QByteArray& out, const SurfelInterface& s);
};
