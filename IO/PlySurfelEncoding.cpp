/*
 * Encodes surfels as the rows of a PLY file, in binary or ascii, and writes the header that
 * declares them. The caller puts the header first and then appends one row per surfel, all of the
 * kind the header names. The header and both row writers must keep the same 16 values in the same
 * order, because a PLY reader finds them by their place alone.
 */
#include "PlySurfelEncoding.h"

#include "WrittenValues.h"

#include <bit>
#include <cstdint>

namespace {

// The type of value decides how many bytes are written, so it must match the property type in the
// header.
template <class T>
void appendLittleEndian(QByteArray& out, T value)
{
    static_assert(std::endian::native == std::endian::little, "the writer assumes a little-endian host");
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

} // namespace

// nOfSurfels must equal the number of rows appended afterwards.
QByteArray PlySurfelEncoding::header(std::size_t nOfSurfels, bool ascii)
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

// Appends one row without padding: 6 floats, 3 bytes, 6 floats and a 4-byte integer, 55 bytes as
// the header declares them.
void PlySurfelEncoding::appendBinary(QByteArray& out, const SurfelInterface& s)
{
    const Vector3D normal = WrittenValues::unitNormalOf(s);
    for (const Vector3D* v : {&s.getPosition(), &normal})
        for (int c = 0; c < 3; ++c)
            appendLittleEndian(out, (*v)[c]);
    const QRgb color = s.getDiffuseColor();
    // Without the cast each channel would go out as a whole int.
    for (int channel : {qRed(color), qGreen(color), qBlue(color)})
        appendLittleEndian(out, std::uint8_t(channel));
    for (const Vector3D* v : {&s.getTangentAxisOne(), &s.getTangentAxisTwo()})
        for (int c = 0; c < 3; ++c)
            appendLittleEndian(out, (*v)[c]);
    appendLittleEndian(out, std::uint32_t(s.getFlags() & ~SurfelInterface::displayFlags));
}

void PlySurfelEncoding::appendAscii(QByteArray& out, const SurfelInterface& s)
{
    // Room for 20 numbers of 32 characters, of which a row uses 16; further columns need their
    // share here.
    char line[20 * 32];
    char* p = line;
    const Vector3D normal = WrittenValues::unitNormalOf(s);
    for (const Vector3D* v : {&s.getPosition(), &normal})
        for (int c = 0; c < 3; ++c)
            WrittenValues::appendNumber(p, (*v)[c]);
    const QRgb color = s.getDiffuseColor();
    for (int channel : {qRed(color), qGreen(color), qBlue(color)})
        WrittenValues::appendNumber(p, channel);
    for (const Vector3D* v : {&s.getTangentAxisOne(), &s.getTangentAxisTwo()})
        for (int c = 0; c < 3; ++c)
            WrittenValues::appendNumber(p, (*v)[c]);
    WrittenValues::appendNumber(p, std::uint32_t(s.getFlags() & ~SurfelInterface::displayFlags));
    // Each number leaves a separator behind it, and the last one becomes the line break.
    p[-1] = '\n';
    out.append(line, p - line);
}
