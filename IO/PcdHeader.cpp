/*
 * Turns the text at the start of a PCD file into field offsets, a point count and the place where
 * the data begins. The lines are first gathered raw, in whatever order they come before DATA, and
 * only then checked against each other, since SIZE, TYPE and COUNT have to be matched with FIELDS
 * entry by entry. The binary and ascii readers build on what is settled here: known value types,
 * counts of at least 1 and a bounded number of values a point.
 */
#include "PcdHeader.h"

#include "PrintableText.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <limits>
#include <string_view>

namespace {

// A record of more than this many values is no point cloud: it would only overflow the sizes.
constexpr std::uint64_t maximumValuesPerPoint = 1 << 16;

QString text(std::string_view s)
{
    return PrintableText::of(s);
}

// The header lines as read, before they are checked against each other. In width and points, -1
// means that the line was absent, which is different from a given 0. The types are views into the
// file's text, so that text must outlive this struct.
struct Lines
{
    std::vector<QByteArray> names;
    std::vector<std::int64_t> sizes, counts;
    std::vector<std::string_view> types;
    std::int64_t width = -1, height = 1, points = -1;
    bool sawSize = false, sawType = false, sawCount = false, sawData = false;
};

// Takes numbers up to the end of the line. A bare keyword gives an empty list, which buildFields
// refuses because it expects one entry per field.
std::vector<std::int64_t> readIntegers(TextScanner& lines)
{
    std::vector<std::int64_t> values;
    while (lines.hasToken())
        values.push_back(lines.readInteger(1));
    return values;
}

// Reads a line that holds a single number. As negative values fail here, the -1 in Lines can only
// mean an absent line.
std::int64_t readCount(TextScanner& lines, const char* keyword)
{
    const std::int64_t value = lines.readInteger(1);
    if (value < 0)
        lines.fail(QStringLiteral("%1 %2 is negative").arg(QLatin1String(keyword)).arg(value));
    if (lines.hasToken())
        lines.fail(QStringLiteral("%1 takes one number").arg(QLatin1String(keyword)));
    return value;
}

void readDataLine(TextScanner& lines, PcdHeader& header)
{
    const std::string_view kind = lines.nextToken();
    if (kind == "ascii")
        header.data = PcdHeader::Data::Ascii;
    else if (kind == "binary")
        header.data = PcdHeader::Data::Binary;
    else if (kind == "binary_compressed")
        lines.fail(QStringLiteral("binary_compressed PCD data is not supported (save it as binary or ascii)"));
    else
        lines.fail(QStringLiteral("unknown DATA kind '%1' (expected ascii or binary)").arg(text(kind)));
}

void readLine(TextScanner& lines, Lines& found, PcdHeader& header)
{
    const std::string_view keyword = lines.nextToken();
    lines.startData();
    if (keyword == "VERSION") {
        lines.nextToken();
    } else if (keyword == "FIELDS") {
        // An empty token marks the end of the line.
        for (std::string_view name = lines.nextToken(); !name.empty(); name = lines.nextToken())
            found.names.emplace_back(name.data(), qsizetype(name.size()));
    } else if (keyword == "SIZE") {
        found.sizes = readIntegers(lines);
        found.sawSize = true;
    } else if (keyword == "TYPE") {
        for (std::string_view type = lines.nextToken(); !type.empty(); type = lines.nextToken())
            found.types.push_back(type);
        found.sawType = true;
    } else if (keyword == "COUNT") {
        found.counts = readIntegers(lines);
        found.sawCount = true;
    } else if (keyword == "WIDTH") {
        found.width = readCount(lines, "WIDTH");
    } else if (keyword == "HEIGHT") {
        found.height = readCount(lines, "HEIGHT");
    } else if (keyword == "VIEWPOINT") {
        for (int i = 0; i < 7; ++i)
            lines.readDouble(7);
    } else if (keyword == "POINTS") {
        found.points = readCount(lines, "POINTS");
    } else if (keyword == "DATA") {
        readDataLine(lines, header);
        found.sawData = true;
    } else {
        lines.fail(QStringLiteral("unknown header line '%1'").arg(text(keyword)));
    }
}

// The three lists run parallel to the names, so buildFields may index them by field only after
// this check: SIZE 4 4 for FIELDS x y z fails here.
void checkListLength(const TextScanner& lines, const char* keyword, std::size_t n, std::size_t nOfFields)
{
    if (n != nOfFields)
        lines.fail(QStringLiteral("%1 gives %2 entr%3 for %4 field%5")
                       .arg(QLatin1String(keyword)).arg(n).arg(n == 1 ? "y" : "ies").arg(nOfFields).arg(nOfFields == 1 ? "" : "s"));
}

// Lays out the fields from the lines read; the scanner stands on the DATA line, for messages.
void buildFields(const TextScanner& lines, const Lines& found, PcdHeader& header)
{
    const std::size_t n = found.names.size();
    if (n == 0)
        lines.fail(QStringLiteral("the header has no FIELDS line"));
    if (!found.sawSize || !found.sawType)
        lines.fail(QStringLiteral("the header needs SIZE and TYPE lines before DATA"));
    checkListLength(lines, "SIZE", found.sizes.size(), n);
    checkListLength(lines, "TYPE", found.types.size(), n);
    if (found.sawCount)
        checkListLength(lines, "COUNT", found.counts.size(), n);
    // Offsets follow from the sizes and counts of the fields before. With SIZE 4 4 4 1 4 and COUNT
    // 1 1 1 4 1 they are 0, 4, 8, 12 and 16, the record is 20 bytes long and a point has 8 values.
    std::uint64_t values = 0;
    for (std::size_t i = 0; i < n; ++i) {
        PcdHeader::Field field;
        field.name = found.names[i];
        const std::string_view type = found.types[i];
        const std::int64_t size = found.sizes[i];
        // Readers pick the C++ type from type and size alone and treat the last case as 8 bytes,
        // so no other pair may get past this test.
        const bool known = type.size() == 1 && (type == "F" ? size == 4 || size == 8
                                                            : (type == "U" || type == "I") && (size == 1 || size == 2 || size == 4 || size == 8));
        if (!known)
            lines.fail(QStringLiteral("field '%1' has TYPE %2 and SIZE %3, which is no PCD value type")
                           .arg(PrintableText::of(field.name), text(type)).arg(size));
        field.type = type[0];
        field.size = std::size_t(size);
        const std::int64_t count = found.sawCount ? found.counts[i] : 1;
        if (count < 1)
            lines.fail(QStringLiteral("field '%1' has COUNT %2").arg(PrintableText::of(field.name)).arg(count));
        // The sum cannot wrap: it is at most 65536 before a signed 64-bit count is added. Testing
        // it before the multiplication below keeps a record within 65536 * 8 bytes.
        values += std::uint64_t(count);
        if (values > maximumValuesPerPoint)
            lines.fail(QStringLiteral("the fields add up to more than %1 values a point").arg(maximumValuesPerPoint));
        field.count = std::uint64_t(count);
        field.offset = header.recordSize;
        header.recordSize += field.size * std::size_t(field.count);
        header.fields.push_back(field);
    }
}

// Settles the point count from POINTS, WIDTH * HEIGHT or both, which must then agree: WIDTH 640
// and HEIGHT 480 go only with POINTS 307200. Without WIDTH, POINTS counts alone and HEIGHT is not
// looked at.
void checkPointCount(const TextScanner& lines, const Lines& found, PcdHeader& header)
{
    if (found.width < 0 && found.points < 0)
        lines.fail(QStringLiteral("the header has neither WIDTH nor POINTS"));
    std::int64_t product = -1;
    if (found.width >= 0) {
        // Dividing the limit tests for overflow without overflowing; a HEIGHT of 0 must skip the
        // division and gives 0 points.
        if (found.height != 0 && found.width > std::numeric_limits<std::int64_t>::max() / found.height)
            lines.fail(QStringLiteral("WIDTH %1 times HEIGHT %2 is too many points").arg(found.width).arg(found.height));
        product = found.width * found.height;
    }
    if (found.points >= 0 && product >= 0 && product != found.points)
        lines.fail(QStringLiteral("POINTS %1 is not WIDTH %2 times HEIGHT %3").arg(found.points).arg(found.width).arg(found.height));
    header.nOfPoints = std::uint64_t(found.points >= 0 ? found.points : product);
}

} // namespace

PcdHeader PcdHeader::parse(const char* data, std::size_t size)
{
    TextScanner lines(data, data + size);
    PcdHeader header;
    Lines found;
    // sawData is tested first, so that no line is looked for in the body, which may be binary.
    while (!found.sawData && lines.nextDataLine())
        readLine(lines, found, header);
    if (!found.sawData)
        throw ReadError(QStringLiteral("the header has no DATA line"));
    buildFields(lines, found, header);
    checkPointCount(lines, found, header);
    // The scanner has read no further than the DATA line, so its rest is the body. The line number
    // goes along so that faults in an ascii body are counted from the top of the file.
    header.bodyOffset = std::size_t(lines.getRest() - data);
    header.bodyLine = lines.getNextLineNumber();
    return header;
}

// Names must match exactly, case included; of several fields with the same name the first is
// returned.
int PcdHeader::indexOf(const char* name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return int(i);
    return -1;
}

std::uint64_t PcdHeader::valuesPerPoint() const
{
    std::uint64_t n = 0;
    for (const Field& f : fields)
        n += f.count;
    return n;
}
