#pragma once

#include <QString>
#include <QStringList>

// The formats File > Save As offers, one name filter each: Binary PLY, ASCII PLY, XYZ, OFF, OBJ.
// The extension of a name decides the format written; a name without one gets the chosen filter's.
class SaveAsFilters
{
public:
    static QStringList all();
    // The filter for a file's own format (its extension), Binary PLY for one the editor cannot write.
    static QString forPath(const QString& path);
    // "ply", "xyz", ...: the extension a filter adds.
    static QString extensionOf(const QString& filter);
    static bool isAscii(const QString& filter);
    // The path, with the filter's extension added when its name has none.
    static QString completed(const QString& path, const QString& filter);
};
