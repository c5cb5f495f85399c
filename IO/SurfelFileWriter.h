#pragma once

#include "Object.h"

#include <QString>

// Saves an object's surfels as PLY, binary little endian or ascii, with the properties
// x y z nx ny nz (float), red green blue (uchar), axis1_x axis1_y axis1_z axis2_x axis2_y axis2_z
// (float) and flags (uint). Reading the file back gives the same surfels bit for bit; the colour's
// alpha is not stored (it reads back as 255), and a normal that is not of unit length is written
// as its direction. A surfel with a NaN or infinite position, normal or axis is never written:
// such an object is refused whole. Zombies and the display flags are the editor's view, not the
// model: zombies are left out and the flags not written. The file is written beside the target
// under a temporary name and renamed over it (AtomicFile), so a failed save leaves an existing file
// as it was.
class SurfelFileWriter
{
public:
    // On failure returns false and, if error is given, a message naming the file or folder.
    static bool write(const Object& object, const QString& path, bool ascii, QString* error);
};
