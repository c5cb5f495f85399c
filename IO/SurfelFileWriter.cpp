#include "SurfelFileWriter.h"

#include "LongOperation.h"

#include "AtomicFile.h"
#include "PointCloud.h"
#include "PrintableText.h"

#include <QDir>
#include <QFileInfo>

#include <bit>
#include <charconv>
#include <cstring>

namespace {

constexpr qsizetype flushSize = 1 << 20;

QByteArray header(std::size_t nOfSurfels, bool ascii)
{
    QByteArray h;
    h += "ply\n";
    h += ascii ? "format ascii 1.0\n" : "format binary_little_endian 1.0\n";
    h += "comment Surfel Studio surfels\n";
    h += "element vertex " + QByteArray::number(qulonglong(nOfSurfels)) + "\n";
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"})
        h += QByteArray("property float ") + name + "\n";
    for (const char* name : {"red", "green", "blue"})
        h += QByteArray("property uchar ") + name + "\n";
    for (const char* name : {"axis1_x", "axis1_y", "axis1_z", "axis2_x", "axis2_y", "axis2_z"})
        h += QByteArray("property float ") + name + "\n";
    h += "property uint flags\n";
    h += "end_header\n";
    return h;
}

template <class T>
void appendLittleEndian(QByteArray& out, T value)
{
    static_assert(std::endian::native == std::endian::little, "the writer assumes a little-endian host");
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The normal as written: unit length, as every reader expects.
Vector3D normalToWrite(const SurfelInterface& s)
{
    Vector3D normal = s.getNormal();
    if (!PointSet::isUnit(normal))
        PointSet::makeUnit(normal);
    return normal;
}

void appendBinary(QByteArray& out, const SurfelInterface& s)
{
    const Vector3D normal = normalToWrite(s);
    for (const Vector3D* v : {&s.getPosition(), &normal})
        for (int c = 0; c < 3; ++c)
            appendLittleEndian(out, (*v)[c]);
    const QRgb color = s.getDiffuseColor();
    for (int channel : {qRed(color), qGreen(color), qBlue(color)})
        appendLittleEndian(out, std::uint8_t(channel));
    for (const Vector3D* v : {&s.getTangentAxisOne(), &s.getTangentAxisTwo()})
        for (int c = 0; c < 3; ++c)
            appendLittleEndian(out, (*v)[c]);
    appendLittleEndian(out, std::uint32_t(s.getFlags() & ~SurfelInterface::displayFlags));
}

// Shortest text that reads back to the same float.
template <class T>
void appendNumber(char*& p, T value)
{
    p = std::to_chars(p, p + 32, value).ptr;
    *p++ = ' ';
}

void appendAscii(QByteArray& out, const SurfelInterface& s)
{
    char line[20 * 32];
    char* p = line;
    const Vector3D normal = normalToWrite(s);
    for (const Vector3D* v : {&s.getPosition(), &normal})
        for (int c = 0; c < 3; ++c)
            appendNumber(p, (*v)[c]);
    const QRgb color = s.getDiffuseColor();
    for (int channel : {qRed(color), qGreen(color), qBlue(color)})
        appendNumber(p, channel);
    for (const Vector3D* v : {&s.getTangentAxisOne(), &s.getTangentAxisTwo()})
        for (int c = 0; c < 3; ++c)
            appendNumber(p, (*v)[c]);
    appendNumber(p, std::uint32_t(s.getFlags() & ~SurfelInterface::displayFlags));
    p[-1] = '\n';
    out.append(line, p - line);
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The surfels a file must not get; the index of the first in first.
std::size_t countNonFinite(const SurfelCollection& surfels, std::size_t* first)
{
    std::size_t count = 0, index = 0;
    for (const SurfelInterface& s : surfels) {
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            continue;
        const bool finite = s.getPosition().isFinite() && s.getNormal().isFinite() && s.getTangentAxisOne().isFinite()
                            && s.getTangentAxisTwo().isFinite();
        if (!finite && count++ == 0)
            *first = index;
        ++index;
    }
    return count;
}

// Zombies are the editor's display, not the model: a save leaves them out.
// cancelled says whether Esc stopped it.
bool writeSurfels(const SurfelCollection& surfels, bool ascii, AtomicFile& file, QString* reason, bool& cancelled)
{
    std::size_t nOfZombies = 0;
    for (const SurfelInterface& s : surfels)
        nOfZombies += s.isFlagOn(SurfelInterface::ZOMBIE) ? 1 : 0;
    const std::size_t total = surfels.getNofSurfels() - nOfZombies;
    QByteArray block = header(total, ascii);
    // Esc stops a long save before the file is put in place: the old one stays as it was.
    LongOperation saving{QString()};
    std::size_t written = 0;
    for (const SurfelInterface& s : surfels) {
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            continue;
        if (ascii)
            appendAscii(block, s);
        else
            appendBinary(block, s);
        ++written;
        if (block.size() >= flushSize) {
            if (!file.write(block.constData(), std::size_t(block.size()), reason))
                return false;
            block.clear();
            if (!saving.report(written, total)) {
                cancelled = true;
                return false;
            }
        }
    }
    return file.write(block.constData(), std::size_t(block.size()), reason) && file.commit(reason);
}

} // namespace

bool SurfelFileWriter::write(const Object& object, const QString& path, bool ascii, QString* error)
{
    const QFileInfo info(path);
    const QString folder = PrintableText::of(QDir::toNativeSeparators(info.absolutePath()));
    const QString name = PrintableText::of(info.fileName());
    const SurfelCollection& surfels = *object.getSurfelCollection();
    std::size_t first = 0;
    if (const std::size_t bad = countNonFinite(surfels, &first); bad > 0)
        return fail(error, QStringLiteral("cannot save %1: %2 surfel%3 %4 a NaN or infinite position, normal or tangent axis "
                                          "(the first is surfel %5)")
                               .arg(name).arg(bad).arg(bad == 1 ? "" : "s", bad == 1 ? "has" : "have").arg(first + 1));
    AtomicFile file(path);
    QString reason;
    if (!file.checkTarget(&reason))
        return fail(error, QStringLiteral("cannot save %1: %2").arg(name, PrintableText::of(reason)));
    // Through a link the file written is the one it leads to: its name says what it holds.
    const QFileInfo resolved(file.getResolvedPath());
    if (resolved.fileName() != info.fileName() && resolved.suffix().compare("ply", Qt::CaseInsensitive) != 0)
        return fail(error, QStringLiteral("cannot save %1: it is a link to %2, which is no PLY file")
                               .arg(name, PrintableText::of(QDir::toNativeSeparators(resolved.filePath()))));
    bool cancelled = false;
    if (!file.open(&reason) || !writeSurfels(surfels, ascii, file, &reason, cancelled))
        return fail(error, cancelled ? QStringLiteral("Saving was cancelled: the file %1 is as it was").arg(name)
                                     : QStringLiteral("cannot save %1 in the folder %2: %3").arg(name, folder, reason));
    return true;
}
