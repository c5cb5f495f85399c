#pragma once

#include "Object.h"

#include <QString>
#include <QStringList>

#include <memory>

struct SurfelFileReadResult
{
    std::unique_ptr<Object> object; // null when error is set
    QString error;                  // empty on success
    QStringList warnings;           // things skipped or guessed; the object loaded anyway
};

// Reads a point or mesh file into a new object of surfels: PLY, OFF, XYZ / XYZN / PWN and OBJ, by
// the file's extension (case-insensitive); a file with another extension is recognised by its
// "ply" or "OFF" start. Normals and tangent axes the file lacks are estimated. Points with NaN or
// infinite coordinates are skipped with a warning. The object is named after the file, has its
// file name set, an identity transformation and is not modified. The scene is not touched.
// Messages start with the file's name and say where the fault is.
class SurfelFileReader
{
public:
    static SurfelFileReadResult read(const QString& path);
};
