/*
 * Turns the bytes of a point or mesh file into an Object by passing one PointCloud through a chain
 * of steps: a parser fills it, then points are dropped, attributes repaired, missing ones
 * estimated, and the result is copied into surfels. The order matters, because makeObject reads a
 * normal and two axes for each position and so needs the completed cloud. Steps give up by
 * throwing ReadError, which readContents turns into the result's error. Warnings gather in the
 * cloud and get the file's name in front only at the end.
 */
#include "SurfelFileReader.h"

#include "LongOperation.h"

#include "FileBuffer.h"
#include "FilePath.h"
#include "MemoryBudget.h"
#include "MeshNormals.h"
#include "ObjReader.h"
#include "OffReader.h"
#include "LasReader.h"
#include "PcdReader.h"
#include "PlyReader.h"
#include "PrintableText.h"
#include "ReadError.h"
#include "SurfelEstimation.h"
#include "XyzReader.h"

#include <QFileInfo>

#include <cstring>
#include <string_view>

namespace {

enum class Format { Ply, Off, Xyz, Obj, Pcd, Las, Unknown };

Format formatOfExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("ply"))
        return Format::Ply;
    if (suffix == QLatin1String("off"))
        return Format::Off;
    if (suffix == QLatin1String("xyz") || suffix == QLatin1String("xyzn") || suffix == QLatin1String("pwn"))
        return Format::Xyz;
    if (suffix == QLatin1String("obj"))
        return Format::Obj;
    if (suffix == QLatin1String("pcd"))
        return Format::Pcd;
    // Naming laz here keeps such a file from being judged by its contents; readContents refuses it
    // by its suffix before anything is parsed.
    if (suffix == QLatin1String("las") || suffix == QLatin1String("laz"))
        return Format::Las;
    return Format::Unknown;
}

// Looks at no more than the first 256 bytes, so a keyword that follows longer comments gives
// Unknown.
Format formatOfContents(const char* data, std::size_t size)
{
    const std::string_view start(data, std::min<std::size_t>(size, 256));
    // The line break belongs to the match, so a text that merely begins with the letters "ply" is
    // not taken for PLY.
    if (start.substr(0, 4) == "ply\n" || start.substr(0, 5) == "ply\r\n")
        return Format::Ply;
    if (start.substr(0, 4) == "LASF")
        return Format::Las;
    if (start.substr(0, 6) == "# .PCD")
        return Format::Pcd;
    // OFF may follow comment lines; its keyword ends in "OFF" (COFF, NOFF, ...).
    std::size_t line = 0;
    while (line < start.size()) {
        // Without a further newline find gives npos, which min cuts to the end of the text; line
        // then passes the end and the loop stops.
        const std::size_t end = std::min(start.find('\n', line), start.size());
        std::string_view text = start.substr(line, end - line);
        const std::size_t first = text.find_first_not_of(" \t\r");
        // The first line that is neither blank nor a comment decides. For "  COFF 8" the word is
        // "COFF", whose last three letters give Off.
        if (first != std::string_view::npos && text[first] != '#') {
            text = text.substr(first);
            const std::string_view word = text.substr(0, text.find_first_of(" \t\r"));
            if (word == "VERSION")
                return Format::Pcd;
            // The length test must come first: for a word such as "8" the subtraction would wrap
            // around and substr would throw.
            return word.size() >= 3 && word.substr(word.size() - 3) == "OFF" ? Format::Off : Format::Unknown;
        }
        line = end + 1;
    }
    return Format::Unknown;
}

PointCloud parse(Format format, const char* data, std::size_t size)
{
    switch (format) {
    case Format::Ply: return PlyReader::read(data, size);
    case Format::Off: return OffReader::read(data, size);
    case Format::Xyz: return XyzReader::read(data, size);
    case Format::Obj: return ObjReader::read(data, size);
    case Format::Pcd: return PcdReader::read(data, size);
    case Format::Las: return LasReader::read(data, size);
    case Format::Unknown: break;
    }
    return PointCloud();
}

// File > Save writes a file in its own format: what that format's writer drops of what the file
// holds is lost by saving over it. The PLY reader says so itself; XYZ keeps all it reads.
void noteWhatSavingInTheSameFormatLoses(Format format, PointCloud& cloud)
{
    if (format != Format::Off && format != Format::Obj)
        return;
    if (const std::size_t n = cloud.getNofFaces(); n > 0)
        cloud.notKept << QStringLiteral("%1 face%2").arg(n).arg(n == 1 ? "" : "s");
    if (!cloud.colors.empty())
        cloud.notKept << QStringLiteral("colours");
    // OBJ is left out because its writer keeps normals.
    if (format == Format::Off && !cloud.normals.empty())
        cloud.notKept << QStringLiteral("normals");
}

void dropNonFinitePoints(PointCloud& cloud)
{
    std::size_t first = 0;
    const std::size_t dropped = cloud.removeNonFinitePoints(&first);
    // A file whose points were all dropped gets this message with their number; the plainer "no
    // points" error in readContents is left for files that gave none to begin with.
    if (dropped > 0 && cloud.getNofPoints() == 0)
        throw ReadError(QStringLiteral("all %1 points have NaN or infinite coordinates").arg(dropped));
    if (dropped > 0)
        cloud.warnings << QStringLiteral("%1 point%2 with NaN or infinite coordinates skipped (the first is point %3)")
                              .arg(dropped).arg(dropped == 1 ? "" : "s").arg(first + 1);
}

// The verb is passed along with the noun so that both agree with the number: 1 gives "1 normal
// was", 3 gives "3 normals were".
QString plural(std::size_t n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// What the file gave that cannot be used is estimated like what it did not give.
void replaceUnusableAttributes(PointCloud& cloud)
{
    if (const std::size_t n = cloud.normaliseNormals(); n > 0)
        cloud.warnings << QStringLiteral("%1 zero, NaN or infinite: estimated instead")
                              .arg(plural(n, "normal was", "normals were"));
    if (const std::size_t n = cloud.dropUnusableSplats(); n > 0)
        cloud.warnings << QStringLiteral("%1 zero, NaN, infinite, flat or larger than the model: "
                                         "sized from the spacing instead")
                              .arg(plural(n, "splat size (tangent axes or radius) was", "splat sizes (tangent axes or radius) were"));
}

std::unique_ptr<Object> makeObject(const QFileInfo& info, const PointCloud& cloud)
{
    // Only the last suffix is cut off: "scan.v2.ply" names the object "scan.v2".
    auto object = std::make_unique<Object>(info.completeBaseName());
    object->setFileName(FilePath::absolute(info.filePath()));
    const bool hasColors = !cloud.colors.empty();
    const bool hasFlags = !cloud.flags.empty();
    // The callback fills a run of count surfels whose first one belongs to point first of the
    // cloud: with first = 100, surfels[2] takes point 102. Colours and flags may be absent as a
    // whole, so both are tested once, outside the loop.
    object->getSurfelCollection()->addSurfels(cloud.getNofPoints(), [&](std::size_t first, SurfelInterface* surfels, std::uint32_t count) {
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::size_t i = first + j;
            // Without colours each surfel gets all four colour bytes at 255. Display flags are
            // masked out, so that view state found in a file does not enter the object.
            surfels[j].copyAttributesFrom(SurfelInterface(cloud.positions[i], cloud.normals[i], cloud.axisOne[i], cloud.axisTwo[i],
                                                        hasColors ? cloud.colors[i] : 0xffffffffu,
                                                        hasFlags ? cloud.flags[i] & ~SurfelInterface::displayFlags : 0u));
        }
    });
    object->setContentsLostOnSave(cloud.notKept);
    object->setModified(false);
    return object;
}

} // namespace

SurfelFileReadResult SurfelFileReader::read(const QString& path, const Progress& progress)
{
    FileBuffer buffer;
    QString problem;
    if (!buffer.load(path, &problem)) {
        SurfelFileReadResult result;
        result.error = PrintableText::of(QFileInfo(path).fileName()) + QStringLiteral(": ") + problem;
        return result;
    }
    // The parsers work on bare pointers into buffer, which must therefore live until readContents
    // has returned.
    return readContents(buffer.begin(), buffer.size(), path, progress);
}

SurfelFileReadResult SurfelFileReader::readContents(const char* data, std::size_t size, const QString& path,
                                                    const Progress& progress)
{
    SurfelFileReadResult result;
    const QFileInfo info(path);
    const QString prefix = PrintableText::of(info.fileName()) + QStringLiteral(": ");
    Format format = formatOfExtension(path);
    // The contents count only when the extension says nothing: an OFF file named "x.ply" still
    // goes to the PLY parser.
    if (format == Format::Unknown)
        format = formatOfContents(data, size);
    if (info.suffix().compare(QLatin1String("laz"), Qt::CaseInsensitive) == 0) {
        result.error = prefix + QStringLiteral("LAZ is compressed LAS, which is not supported; decompress it to LAS first");
        return result;
    }
    if (format == Format::Unknown) {
        result.error = prefix + QStringLiteral("unknown file format (expected PLY, OFF, XYZ, XYZN, PWN, OBJ, PCD or LAS)");
        return result;
    }
    // Each stage a step of the progress; Esc between two stops the load with nothing loaded.
    LongOperation reading{QString()};
    // Both listeners must agree to go on. When the window's operation says stop, progress is not
    // asked; an empty progress counts as a yes.
    const auto goOn = [&reading, &progress](int percent) {
        return reading.report(std::uint64_t(percent), 100) && (!progress || progress(std::uint64_t(percent), 100));
    };
    const auto cancelled = [] { return ReadError(QStringLiteral("opening was cancelled")); };
    // Cancelling is thrown as a ReadError, so it takes the same way out as a failed read and
    // leaves no object.
    const auto stage = [&](int percent) {
        if (!goOn(percent))
            throw cancelled();
    };
    try {
        stage(10);
        PointCloud cloud = parse(format, data, size);
        // Must run before normals are filled in: afterwards an OFF file that had none would be
        // reported as losing them.
        noteWhatSavingInTheSameFormatLoses(format, cloud);
        stage(40);
        dropNonFinitePoints(cloud);
        if (cloud.getNofPoints() == 0)
            throw ReadError(QStringLiteral("the file holds no points"));
        // Counts only the points that were kept, and stands ahead of the steps that add normals
        // and axes to the cloud.
        MemoryBudget::requireForPoints(cloud.getNofPoints());
        replaceUnusableAttributes(cloud);
        stage(50);
        MeshNormals::fill(cloud, cloud.faceStarts, cloud.faceIndices);
        // Below, the estimation's own percentage is squeezed into the share that is left: 40
        // becomes 60 + 40 * 35 / 100 = 74, and 100 becomes 95.
        stage(60);
        // The estimation's passes are stages of their own, from 60 to 95.
        if (!SurfelEstimation::complete(cloud, [&goOn](int percent) { return goOn(60 + percent * 35 / 100); }))
            throw cancelled();
        stage(95);
        for (const QString& warning : cloud.warnings)
            result.warnings << prefix + warning;
        // The object is set last, so an exception from any step leaves it null beside the error.
        result.object = makeObject(info, cloud);
    } catch (const ReadError& e) {
        result.error = prefix + e.getMessage();
        result.warnings.clear();
    } catch (const std::bad_alloc&) {
        result.error = prefix + QStringLiteral("not enough memory to load it");
        // makeObject can run out of memory after the warnings were copied; they would describe an
        // object that does not exist.
        result.warnings.clear();
    }
    return result;
}
