/*
 * Decodes the fixed fields of a LAS header from the raw bytes of the file and rejects values that
 * the point reader could not work with. parse() goes from the signature and sizes to the point
 * format, count and scales, and ends by checking that the points fit in the file. The order
 * matters: each field is loaded only after a size check that covers it, and the last check divides
 * by a record length already known not to be 0. Any fault leaves as a ReadError, so a caller never
 * gets a half-filled header.
 */
#include "LasHeader.h"

#include "ReadError.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The layout of the public header block, by the byte offsets of its fields.
constexpr std::size_t versionAt = 24, headerSizeAt = 94, pointDataOffsetAt = 96, pointFormatAt = 104,
                      recordLengthAt = 105, legacyCountAt = 107, scaleAt = 131, offsetAt = 155, boundsAt = 179,
                      countAt = 247;
// The bounds are six doubles and end at 179 + 48 = 227, so the smallest header covers every field
// but the 64-bit count, which is read only after a check against headerOf14.
constexpr std::size_t smallestHeader = 227, headerOf14 = 375;

// Copied rather than read through a cast pointer, since fields such as the scales at byte 131 are
// not aligned. The caller must know that sizeof(T) bytes are there.
template <class T>
T load(const unsigned char* p)
{
    static_assert(std::endian::native == std::endian::little, "the reader assumes a little-endian host");
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Never returns, so code after a failed check can rely on the checked value. byte counts from the
// start of the file.
[[noreturn]] void fail(std::size_t byte, const QString& reason)
{
    throw ReadError(QStringLiteral("byte %1: %2").arg(byte).arg(reason));
}

void readPointFormat(const unsigned char* data, LasHeader& header)
{
    // The compression bits are tested before the table lookup, which would report such a format
    // merely as unknown: 131 is 128 + 3, compressed points of format 3.
    const int format = data[pointFormatAt];
    // LASzip marks its compressed points in the format's top bits.
    if (format & 0xc0)
        fail(pointFormatAt, QStringLiteral("the points are compressed (LAZ, point format %1): LAZ is compressed LAS and "
                                           "not supported; decompress it to LAS first")
                                .arg(format));
    if (LasHeader::recordSizeOf(format) == 0)
        fail(pointFormatAt, QStringLiteral("point data record format %1 is not supported (0 to 10 are)").arg(format));
    header.pointFormat = format;
    header.recordLength = load<std::uint16_t>(data + recordLengthAt);
    // Longer records are fine: format 3 needs 34 bytes, and with a length of 40 the reader steps
    // over the 6 extra ones.
    if (header.recordLength < LasHeader::recordSizeOf(format))
        fail(recordLengthAt, QStringLiteral("records of %1 bytes are too short for point format %2, which takes %3")
                                 .arg(header.recordLength).arg(format).arg(LasHeader::recordSizeOf(format)));
}

void readScaleAndOffset(const unsigned char* data, LasHeader& header)
{
    const char* axes[] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c) {
        header.scale[c] = load<double>(data + scaleAt + 8 * std::size_t(c));
        header.offset[c] = load<double>(data + offsetAt + 8 * std::size_t(c));
        // A scale of 0 would put all points at the same coordinate. Negative scales pass.
        if (!std::isfinite(header.scale[c]) || header.scale[c] == 0)
            fail(scaleAt + 8 * std::size_t(c), QStringLiteral("the %1 scale factor %2 is not a finite number other than 0")
                                                   .arg(QLatin1String(axes[c])).arg(header.scale[c]));
        if (!std::isfinite(header.offset[c]))
            fail(offsetAt + 8 * std::size_t(c), QStringLiteral("the %1 offset %2 is not a finite number")
                                                    .arg(QLatin1String(axes[c])).arg(header.offset[c]));
        // The file stores the high bound before the low one for each axis: x at 179 and 187, y at
        // 195 and 203. They are not checked here; LasReader skips those that are not finite.
        header.high[c] = load<double>(data + boundsAt + 16 * std::size_t(c));
        header.low[c] = load<double>(data + boundsAt + 16 * std::size_t(c) + 8);
    }
}

void readPointCount(const unsigned char* data, std::size_t headerSize, LasHeader& header)
{
    header.nOfPoints = load<std::uint32_t>(data + legacyCountAt);
    // The size check has to come before the load at byte 247, as parse() has vouched for only 227
    // bytes. A 64-bit count of 0 leaves the legacy count in force.
    if (header.versionMinor >= 4) {
        if (headerSize < headerOf14)
            fail(headerSizeAt, QStringLiteral("a LAS 1.4 header takes %1 bytes, but this one says %2").arg(headerOf14).arg(headerSize));
        if (const std::uint64_t count = load<std::uint64_t>(data + countAt); count != 0)
            header.nOfPoints = count;
    }
}

void checkPointsFit(std::size_t size, const LasHeader& header)
{
    // Without this check the subtraction below would wrap round to a huge remainder.
    if (header.pointDataOffset > size)
        fail(pointDataOffsetAt, QStringLiteral("the offset to point data, %1, lies past the end of the file (%2 bytes)")
                                    .arg(header.pointDataOffset).arg(size));
    const std::size_t rest = size - header.pointDataOffset;
    // Divides because the product of a 64-bit count and the record length could overflow and seem
    // to fit. With 100 bytes left and records of 20, 5 points pass and 6 fail; bytes left over at
    // the end are allowed.
    if (header.nOfPoints > rest / header.recordLength)
        fail(header.pointDataOffset, QStringLiteral("the header's %1 points of %2 bytes need %3 bytes, but only %4 bytes follow")
                                         .arg(header.nOfPoints).arg(header.recordLength)
                                         .arg(QString::number(double(header.nOfPoints) * double(header.recordLength), 'f', 0))
                                         .arg(rest));
}

} // namespace

LasHeader LasHeader::parse(const unsigned char* data, std::size_t size)
{
    if (size < 4 || std::memcmp(data, "LASF", 4) != 0)
        throw ReadError(QStringLiteral("not a LAS file: it does not start with \"LASF\""));
    if (size < smallestHeader)
        throw ReadError(QStringLiteral("the file ends at byte %1, inside the LAS header of at least %2 bytes").arg(size).arg(smallestHeader));
    LasHeader header;
    header.versionMajor = data[versionAt];
    header.versionMinor = data[versionAt + 1];
    if (header.versionMajor != 1 || header.versionMinor > 4)
        fail(versionAt, QStringLiteral("LAS version %1.%2 is not supported (1.0 to 1.4 are)").arg(header.versionMajor).arg(header.versionMinor));
    const std::size_t headerSize = load<std::uint16_t>(data + headerSizeAt);
    if (headerSize < smallestHeader)
        fail(headerSizeAt, QStringLiteral("the header size %1 is less than the %2 bytes of a LAS header").arg(headerSize).arg(smallestHeader));
    if (headerSize > size)
        fail(headerSizeAt, QStringLiteral("the header size %1 lies past the end of the file (%2 bytes)").arg(headerSize).arg(size));
    header.pointDataOffset = load<std::uint32_t>(data + pointDataOffsetAt);
    // Equal is allowed: the points then follow the header directly.
    if (header.pointDataOffset < headerSize)
        fail(pointDataOffsetAt, QStringLiteral("the offset to point data, %1, lies inside the %2-byte header")
                                    .arg(header.pointDataOffset).arg(headerSize));
    readPointFormat(data, header);
    readPointCount(data, headerSize, header);
    readScaleAndOffset(data, header);
    checkPointsFit(size, header);
    return header;
}

// These are minimum lengths, and 0 doubles as the sign of an unsupported format, which
// readPointFormat() tests for.
std::size_t LasHeader::recordSizeOf(int pointFormat)
{
    constexpr std::size_t sizes[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    return pointFormat >= 0 && pointFormat <= 10 ? sizes[pointFormat] : 0;
}

// The three colour values take 6 bytes and end within the minimum record, as in format 2 with 20 +
// 6 = 26, so the length check in readPointFormat() covers them too.
int LasHeader::colourOffsetOf(int pointFormat)
{
    switch (pointFormat) {
    case 2: return 20;
    case 3:
    case 5: return 28;
    case 7:
    case 8:
    case 10: return 30;
    default: return -1;
    }
}
