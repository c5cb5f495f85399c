/*
 * Maps a file name to a format by its extension and tells which surfel attributes survive in that
 * format.
 */
#include "SaveFormat.h"

#include <QFileInfo>

SaveFormat::Kind SaveFormat::ofPath(const QString& path)
{
    // Only what follows the last dot counts: "scan.ply.OBJ" gives "obj", hence Obj.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("ply"))
        return Ply;
    if (suffix == QLatin1String("xyz") || suffix == QLatin1String("xyzn") || suffix == QLatin1String("pwn"))
        return Xyz;
    if (suffix == QLatin1String("off"))
        return Off;
    if (suffix == QLatin1String("obj"))
        return Obj;
    return None;
}

int SaveFormat::keeps(Kind kind)
{
    switch (kind) {
    case Ply: return Normals | Colours | SplatAxes | Selections;
    case Xyz:
    case Obj: return Normals;
    case Off:
    case None: break;
    }
    // Off keeps positions alone, so it gives the same 0 as None.
    return 0;
}

QString SaveFormat::writableNames()
{
    return QStringLiteral("PLY (.ply), XYZ (.xyz, .xyzn, .pwn), OFF (.off) or OBJ (.obj)");
}
