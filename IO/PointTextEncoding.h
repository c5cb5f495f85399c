#pragma once

#include "SaveFormat.h"
#include "SurfelInterface.h"

#include <QByteArray>

#include <cstddef>

// The text point files the editor writes, one surfel after another:
//   XYZ  "x y z nx ny nz" a line, no header;
//   OFF  "OFF", the counts line "N 0 0", then "x y z" a line (points only);
//   OBJ  a comment, then "v x y z" and "vn nx ny nz" for each surfel (vertex i has normal i).
// Numbers are the shortest text that reads back as the same float; normals are written unit.
class PointTextEncoding
{
public:
    static QByteArray header(SaveFormat::Kind kind, std::size_t nOfSurfels);
    static void append(SaveFormat::Kind kind, QByteArray& out, const SurfelInterface& s);
};
