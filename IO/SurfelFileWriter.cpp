#include "SurfelFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

void appendBinary(QByteArray& out, const SurfelInterface& s)
{
    for (const Vector3D* v : {&s.getPosition(), &s.getNormal()})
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
    for (const Vector3D* v : {&s.getPosition(), &s.getNormal()})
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

} // namespace

bool SurfelFileWriter::write(const Object& object, const QString& path, bool ascii, QString* error)
{
    const QFileInfo info(path);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString name = info.fileName();
    if (!QFileInfo(info.absolutePath()).isDir())
        return fail(error, QStringLiteral("cannot save %1: the folder %2 does not exist").arg(name, folder));
    if (info.isDir())
        return fail(error, QStringLiteral("cannot save %1: it is a folder").arg(QDir::toNativeSeparators(info.absoluteFilePath())));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot save %1 in the folder %2: %3").arg(name, folder, file.errorString()));
    const SurfelCollection* surfels = object.getSurfelCollection();
    std::size_t nOfZombies = 0;
    for (const SurfelInterface& s : *surfels)
        nOfZombies += s.isFlagOn(SurfelInterface::ZOMBIE) ? 1 : 0;
    QByteArray block = header(surfels->getNofSurfels() - nOfZombies, ascii);
    for (const SurfelInterface& s : *surfels) {
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            continue;
        if (ascii)
            appendAscii(block, s);
        else
            appendBinary(block, s);
        if (block.size() >= flushSize) {
            if (file.write(block) != block.size())
                break;
            block.clear();
        }
    }
    if (file.error() == QFileDevice::NoError && file.write(block) == block.size() && file.commit())
        return true;
    const QString reason = file.errorString();
    file.cancelWriting();
    return fail(error, QStringLiteral("cannot save %1 in the folder %2: %3").arg(name, folder, reason));
}
