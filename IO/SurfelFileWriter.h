#pragma once

#include "Object.h"

#include <QString>

// Saves an object's surfels in the format the file name's extension names (SaveFormat): PLY, binary
// little endian or ascii (PlySurfelEncoding: everything a surfel holds but the colour's alpha, which
// reads back as 255), or the text formats XYZ, OFF and OBJ (PointTextEncoding: positions, and
// normals in XYZ and OBJ), for which ascii changes nothing. Reading a file back gives the same
// floats bit for bit; a normal that is not of unit length is written as its direction. Another
// extension is refused, naming the formats written. A surfel with a NaN or infinite position,
// normal or axis is never written: such an object is refused whole. Zombies and the display flags
// are the editor's view, not the model: zombies are left out and the flags not written. The file
// is written beside the target under a temporary name and renamed over it (AtomicFile), so a
// failed save leaves an existing file as it was; a link is followed only to a file of the same
// format.
class SurfelFileWriter
{
public:
    // On failure returns false and, if error is given, a message naming the file or folder.
    static bool write(const Object& object, const QString& path, bool ascii, QString* error);
};
