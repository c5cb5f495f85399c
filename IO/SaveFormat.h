#pragma once

#include <QString>

// The formats the editor writes, chosen by the file name's extension (case-insensitive): .ply,
// .xyz (also .xyzn and .pwn, the same six numbers a line), .off and .obj. What each keeps of a
// surfel differs; keeps() says what, for the questions asked before a save loses something.
class SaveFormat
{
public:
    enum Kind { Ply, Xyz, Off, Obj, None };
    enum Attribute { Normals = 1, Colours = 2, SplatAxes = 4, Selections = 8 };

    // None for a name whose extension no writer takes.
    static Kind ofPath(const QString& path);
    // The attributes (a set of Attribute bits) that a file of that kind keeps.
    static int keeps(Kind kind);
    // "PLY, XYZ, OFF or OBJ", for the message that refuses any other extension.
    static QString writableNames();
};
