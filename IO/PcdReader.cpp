/*
 * Loads the points of a PCD file into the arrays of a PointCloud. The parsed header is turned into
 * a Layout, which points at the fields that feed positions, normals and colours, and the body is
 * then read by that Layout, either as fixed-size records in parallel or as text line by line. Both
 * ways first check that the body is long enough for the claimed number of points, then reserve
 * memory, then read, so a false count fails before it costs memory.
 */
#include "PcdReader.h"

#include "MemoryBudget.h"
#include "PcdHeader.h"
#include "PrintableText.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <tbb/parallel_for.h>

#include <bit>
#include <cstring>

namespace {

using Field = PcdHeader::Field;

// The fields the editor uses, by where they sit in a binary record and in an ascii line.
struct Layout
{
    // The order matters: loops run from X to Z and from NX to NZ, add a component number to X or
    // NX, and index the name table in layoutOf by the same values.
    enum Target { X, Y, Z, NX, NY, NZ, Colour, nOfTargets };
    // Null where the file has no such field. The pointers lead into the header's own vector, so
    // the header must outlive the layout and its fields must not be changed.
    const Field* fields[nOfTargets] = {};
    bool hasNormals = false;
    bool hasColour = false;
};

// Looks up a field that feeds one attribute component; index must be valid. A COUNT above 1 is
// refused because nothing tells which of the values is meant.
const Field* requireSingle(const PcdHeader& header, int index)
{
    const Field& field = header.fields[std::size_t(index)];
    if (field.count != 1)
        throw ReadError(QStringLiteral("the field '%1' has COUNT %2; the editor reads it only with COUNT 1")
                            .arg(PrintableText::of(field.name)).arg(field.count));
    return &field;
}

Layout layoutOf(const PcdHeader& header, QStringList& warnings)
{
    Layout layout;
    const char* names[] = {"x", "y", "z", "normal_x", "normal_y", "normal_z"};
    for (int t = Layout::X; t <= Layout::Z; ++t) {
        const int index = header.indexOf(names[t]);
        if (index < 0)
            throw ReadError(QStringLiteral("the header has no field '%1'").arg(QLatin1String(names[t])));
        layout.fields[t] = requireSingle(header, index);
    }
    // With only one or two of the components present, the normals are left out like any other
    // unused field.
    layout.hasNormals = header.indexOf("normal_x") >= 0 && header.indexOf("normal_y") >= 0 && header.indexOf("normal_z") >= 0;
    for (int t = Layout::NX; layout.hasNormals && t <= Layout::NZ; ++t)
        layout.fields[t] = requireSingle(header, header.indexOf(names[t]));
    // When a file has both, rgb wins.
    const int colour = header.indexOf("rgb") >= 0 ? header.indexOf("rgb") : header.indexOf("rgba");
    if (colour >= 0) {
        const Field* field = requireSingle(header, colour);
        // Only 4-byte values can hold the packed colour. Other types cost the file its colours but
        // not its points, hence a warning instead of an error.
        if (field->size == 4 && (field->type == 'F' || field->type == 'U')) {
            layout.fields[Layout::Colour] = field;
            layout.hasColour = true;
        } else {
            warnings << QStringLiteral("the field '%1' of TYPE %2 and SIZE %3 is no packed colour: colours ignored")
                            .arg(PrintableText::of(field->name), QChar::fromLatin1(field->type)).arg(field->size);
        }
    }
    return layout;
}

// Copies the bytes because fields in a packed record may lie at unaligned addresses, where reading
// through a cast pointer would be undefined. The caller makes sure that sizeof(T) bytes are there.
template <class T>
T load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// PCD is written in the byte order of the machine that wrote it: little endian in practice.
double loadValue(const unsigned char* p, const Field& field)
{
    static_assert(std::endian::native == std::endian::little, "the reader assumes a little-endian host");
    switch (field.type) {
    case 'F': return field.size == 4 ? double(load<float>(p)) : load<double>(p);
    case 'U':
        switch (field.size) {
        case 1: return load<std::uint8_t>(p);
        case 2: return load<std::uint16_t>(p);
        case 4: return load<std::uint32_t>(p);
        default: return double(load<std::uint64_t>(p));
        }
    default:
        switch (field.size) {
        case 1: return load<std::int8_t>(p);
        case 2: return load<std::int16_t>(p);
        case 4: return load<std::int32_t>(p);
        default: return double(load<std::int64_t>(p));
        }
    }
}

// Single floats are taken directly, without the way through double; other types are rounded to the
// nearest float.
float loadCoordinate(const unsigned char* record, const Field& field)
{
    if (field.type == 'F' && field.size == 4)
        return load<float>(record + field.offset);
    return float(loadValue(record + field.offset, field));
}

// QRgb is laid out as 0xAARRGGBB, so only the top byte has to be replaced: 0x00ff8000 becomes
// 0xffff8000.
QRgb opaque(std::uint32_t packed)
{
    return 0xff000000u | (packed & 0x00ffffffu);
}

void allocate(PointCloud& cloud, const Layout& layout, std::size_t n)
{
    // Must come before the first resize, as it throws when the points would not fit into memory.
    MemoryBudget::requireForPoints(n);
    cloud.positions.resize(n);
    if (layout.hasNormals)
        cloud.normals.resize(n);
    if (layout.hasColour)
        cloud.colors.resize(n);
}

void readBinary(const PcdHeader& header, const Layout& layout, const unsigned char* body, std::size_t bodySize, PointCloud& cloud)
{
    const std::size_t n = std::size_t(header.nOfPoints);
    // Dividing avoids the product of count and record size, which could overflow: 100 bytes hold
    // 100 / 16 = 6 records of 16 bytes, so 7 points are refused. Bytes after the last record are
    // ignored. The message forms the product in double for the same reason.
    if (header.recordSize == 0 || bodySize / header.recordSize < n)
        throw ReadError(QStringLiteral("byte %1: POINTS %2 of %3 bytes each need %4 bytes of data, but only %5 bytes follow the header")
                            .arg(header.bodyOffset).arg(n).arg(header.recordSize)
                            .arg(QString::number(double(n) * double(header.recordSize), 'f', 0)).arg(bodySize));
    allocate(cloud, layout, n);
    // The arrays have their final size and each step writes only to its own index i, so the ranges
    // need no locking.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            const unsigned char* record = body + i * header.recordSize;
            for (int c = 0; c < 3; ++c)
                cloud.positions[i][c] = loadCoordinate(record, *layout.fields[Layout::X + c]);
            if (layout.hasNormals)
                for (int c = 0; c < 3; ++c)
                    cloud.normals[i][c] = loadCoordinate(record, *layout.fields[Layout::NX + c]);
            // The four bytes are taken as they are for TYPE F too, since the colour is in the
            // float's bits and not in its value.
            if (layout.hasColour)
                cloud.colors[i] = opaque(load<std::uint32_t>(record + layout.fields[Layout::Colour]->offset));
        }
    });
}

// The colour token of an ascii line: a float whose bits are the colour, or the unsigned itself.
QRgb colourOf(TextScanner& lines, const Field& field, int expected)
{
    // For example, the text 2.3418052e-38 reads as the float with the bits 0x00ff0000, which is
    // red.
    if (field.type == 'F')
        return opaque(std::bit_cast<std::uint32_t>(lines.readFloat(expected)));
    const std::int64_t value = lines.readInteger(expected);
    // Checked before the cast, which would silently drop the upper bits. The unsigned 16711680 is
    // 0x00ff0000, the same red.
    if (value < 0 || value > 0xffffffffLL)
        lines.fail(QStringLiteral("the colour %1 is no 32-bit unsigned").arg(value));
    return opaque(std::uint32_t(value));
}

// One value of point i; a single float straight from its text, so that it reads back bit for bit.
void readAsciiValue(TextScanner& lines, const Field& field, const Layout& layout, int expected, PointCloud& cloud, std::size_t i)
{
    // Fields are recognised by address, so the caller must pass a reference into the header's
    // fields; a copy would match no target.
    if (layout.hasColour && &field == layout.fields[Layout::Colour]) {
        cloud.colors[i] = colourOf(lines, field, expected);
        return;
    }
    // Values of unused fields are read as well, to move the scanner on to the next one; they then
    // match no target below.
    const float value = field.type == 'F' && field.size == 4 ? lines.readFloat(expected) : float(lines.readDouble(expected));
    for (int t = Layout::X; t <= Layout::NZ; ++t)
        if (layout.fields[t] == &field)
            (t <= Layout::Z ? cloud.positions[i][t] : cloud.normals[i][t - Layout::NX]) = value;
}

void readAscii(const PcdHeader& header, const Layout& layout, const char* body, std::size_t bodySize, PointCloud& cloud)
{
    const std::uint64_t values = header.valuesPerPoint();
    // Each value takes at least a character and a blank or a line break.
    const std::size_t n = std::size_t(header.nOfPoints);
    // The last value needs no separator, hence the 1: 3 points of 4 values take at least 3 * 4 * 2
    // - 1 = 23 bytes. Doubles keep a huge count from overflowing.
    if (double(n) * double(values) * 2.0 > double(bodySize) + 1.0)
        throw ReadError(QStringLiteral("line %1: POINTS %2 of %3 values each need at least %4 bytes, but only %5 bytes follow the header")
                            .arg(header.bodyLine).arg(n).arg(values)
                            .arg(QString::number(double(n) * double(values) * 2.0 - 1.0, 'f', 0)).arg(bodySize));
    allocate(cloud, layout, n);
    TextScanner lines(body, body + bodySize, header.bodyLine);
    // Fits an int, as the header parser allows at most 65536 values a point.
    const int expected = int(values);
    for (std::size_t i = 0; i < n; ++i) {
        if (!lines.nextDataLine())
            throw ReadError(QStringLiteral("the file ends after %1 of %2 points").arg(i).arg(n));
        // A line with too few or too many values is refused before any is stored, so values cannot
        // shift into the wrong field.
        if (lines.countTokens() != expected)
            lines.fail(QStringLiteral("expected %1 values, found %2").arg(expected).arg(lines.countTokens()));
        for (const Field& field : header.fields)
            for (std::uint64_t k = 0; k < field.count; ++k)
                readAsciiValue(lines, field, layout, expected, cloud, i);
    }
}

} // namespace

PointCloud PcdReader::read(const char* data, std::size_t size)
{
    const PcdHeader header = PcdHeader::parse(data, size);
    PointCloud cloud;
    // Keeps pointers into header, which therefore stays const and alive until the body is read.
    const Layout layout = layoutOf(header, cloud.warnings);
    const std::size_t bodySize = size - header.bodyOffset;
    if (header.data == PcdHeader::Data::Binary)
        readBinary(header, layout, reinterpret_cast<const unsigned char*>(data) + header.bodyOffset, bodySize, cloud);
    else
        readAscii(header, layout, data + header.bodyOffset, bodySize, cloud);
    return cloud;
}
