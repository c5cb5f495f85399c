#pragma once

#include "Object.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct SurfelFileReadResult
{
    std::unique_ptr<Object> object; // null when error is set
    QString error;                  // empty on success
    QStringList warnings;           // things skipped or guessed; the object loaded anyway
};

// Reads a point or mesh file into a new object of surfels: PLY, OFF, XYZ / XYZN / PWN, OBJ, PCD and
// LAS, by the file's extension (case-insensitive); a file with another extension is recognised by
// its start ("ply", "OFF", "# .PCD" or "VERSION", "LASF"). Only regular files are read. Points with NaN or infinite coordinates are
// skipped with a warning. Normals come out of unit length; normals and tangent axes the file lacks
// or gives unusable (zero, not finite, a splat larger than the model) are estimated, and the
// warnings say how many were replaced. A file that would need more memory than is left is refused.
// The object is named after the file, has its file name set, an identity transformation and is not
// modified; it remembers what the file holds that saving cannot keep. The scene is not touched.
// Messages start with the file's name (unprintable characters escaped) and say where the fault is.
class SurfelFileReader
{
public:
    // Told the share done (done of total) between the stages, beside the window's progress, for
    // programs without one; returning false stops the load with nothing loaded.
    using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    static SurfelFileReadResult read(const QString& path, const Progress& progress = {});
    // The same for contents already in memory, as if read from a file of that name.
    static SurfelFileReadResult readContents(const char* data, std::size_t size, const QString& path,
                                             const Progress& progress = {});
};
