/*
 * Maps between save formats, name filters and extensions, using the filter text itself as the key.
 * forPath() picks a filter for a path, extensionOf() parses the extension out of the filter, and
 * completed() adds it to a bare name.
 */
#include "SaveAsFilters.h"

#include "SaveFormat.h"

#include <QFileInfo>

namespace {

const char* const binaryPly = "Binary PLY (*.ply)";
const char* const asciiPly = "ASCII PLY (*.ply)";
const char* const xyz = "XYZ points with normals (*.xyz)";
const char* const off = "OFF points (*.off)";
const char* const obj = "OBJ points with normals (*.obj)";

} // namespace

QStringList SaveAsFilters::all()
{
    return {binaryPly, asciiPly, xyz, off, obj};
}

QString SaveAsFilters::forPath(const QString& path)
{
    switch (SaveFormat::ofPath(path)) {
    case SaveFormat::Xyz: return xyz;
    case SaveFormat::Off: return off;
    case SaveFormat::Obj: return obj;
    case SaveFormat::Ply:
    case SaveFormat::None: break;
    }
    return binaryPly;
}

QString SaveAsFilters::extensionOf(const QString& filter)
{
    const qsizetype star = filter.indexOf(QLatin1String("(*."));
    if (star < 0)
        return QStringLiteral("ply");
    // For "OFF points (*.off)" star is 11 and the bracket closes at 17, so 17 - 11 - 3 = 3
    // characters are taken from position 14: "off".
    return filter.mid(star + 3, filter.indexOf(QLatin1Char(')'), star) - star - 3);
}

bool SaveAsFilters::isAscii(const QString& filter)
{
    return filter == QLatin1String(asciiPly);
}

QString SaveAsFilters::completed(const QString& path, const QString& filter)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + extensionOf(filter);
}
