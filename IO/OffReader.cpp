/*
 * Reads the keyword, the counts, the vertices and the faces in that order through one scanner. The
 * counts are checked against the bytes left and the memory available before any array is sized, so
 * a false header cannot cause a huge allocation. Vertex data then goes by index into arrays of
 * full length, while faces are appended one by one. Copies of the scanner serve to look ahead
 * without moving the real one.
 */
#include "OffReader.h"

#include "MemoryBudget.h"
#include "PrintableText.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <cmath>
#include <string_view>

namespace {

// Which optional values the keyword announces after each position.
struct Variant
{
    bool colors = false;
    bool normals = false;
};

QString text(std::string_view s)
{
    return PrintableText::of(s);
}

Variant parseKeyword(TextScanner& lines)
{
    std::string_view word = lines.nextToken();
    const std::string_view original = word;
    Variant variant;
    // Prefixes are taken off in the fixed order ST, C, N. 'STCNOFF' sets both flags and leaves
    // 'OFF'; 'NCOFF' leaves 'COFF' and is refused as an unsupported variant.
    if (word.substr(0, 2) == "ST")
        word.remove_prefix(2);
    if (word.substr(0, 1) == "C") {
        variant.colors = true;
        word.remove_prefix(1);
    }
    if (word.substr(0, 1) == "N") {
        variant.normals = true;
        word.remove_prefix(1);
    }
    if (word != "OFF") {
        if (word.size() > 3 && word.substr(word.size() - 3) == "OFF")
            lines.fail(QStringLiteral("the OFF variant '%1' is not supported").arg(text(original)));
        lines.fail(QStringLiteral("not an OFF file: expected 'OFF', found '%1'").arg(text(original)));
    }
    // Looks at the next word in a copy, because it may be the first count, which read() still
    // needs.
    TextScanner peek = lines;
    if (peek.nextToken() == "BINARY")
        lines.fail(QStringLiteral("binary OFF is not supported"));
    return variant;
}

std::uint8_t channel(double v, bool unitRange)
{
    if (unitRange)
        v *= 255.0;
    // Written as a negation so that NaN also ends up as 0 and never reaches lround().
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : std::uint8_t(std::lround(v));
}

// The colour at the end of a COFF vertex line: three or four values, 0-1 when any is written with
// a decimal point, 0-255 otherwise.
bool readColor(TextScanner& lines, int expected, QRgb& color)
{
    // The scale depends on all the values together, so they are scanned once in a copy before the
    // first is converted: in '1 0 0.5' the 1 means full intensity.
    TextScanner peek = lines;
    bool unitRange = false;
    int n = 0;
    for (std::string_view token = peek.nextToken(); !token.empty(); token = peek.nextToken(), ++n)
        unitRange = unitRange || token.find_first_of(".eE") != std::string_view::npos;
    // Leaves color untouched, so the vertex keeps the white that read() filled in.
    if (n < 3)
        return false;
    // The fourth value starts as opaque in whichever scale applies, for lines with only three.
    double c[4] = {0, 0, 0, unitRange ? 1.0 : 255.0};
    for (int i = 0; i < std::min(n, 4); ++i)
        c[i] = lines.readDouble(expected);
    color = qRgba(channel(c[0], unitRange), channel(c[1], unitRange), channel(c[2], unitRange), channel(c[3], unitRange));
    return true;
}

} // namespace

PointCloud OffReader::read(const char* data, std::size_t size)
{
    TextScanner lines(data, data + size);
    if (!lines.nextDataLine())
        throw ReadError(QStringLiteral("the file holds only comments"));
    const Variant variant = parseKeyword(lines);
    // The counts may follow the keyword on its own line or stand on the next data line.
    if (!lines.hasToken() && !lines.nextDataLine())
        throw ReadError(QStringLiteral("the file ends before the vertex and face counts"));
    const std::int64_t nOfVertices = lines.readInteger(3);
    const std::int64_t nOfFaces = lines.readInteger(3);
    if (nOfVertices < 0 || nOfFaces < 0)
        lines.fail(QStringLiteral("negative counts"));
    // Each vertex takes at least three characters, each face one.
    const long double needed = 3.0L * (long double)nOfVertices + (long double)nOfFaces;
    // Counted from the scanner's position after the two counts. 10 vertices and 5 faces need at
    // least 35 bytes; the sum is made in long double because large counts would overflow an
    // integer.
    const std::size_t rest = std::size_t(data + size - lines.getRest());
    // The second limit keeps each vertex index within the 32 bits that faces store.
    if (needed > (long double)rest || nOfVertices > 0xffffffffLL)
        lines.fail(QStringLiteral("the counts announce %1 vertices and %2 faces, but only %3 bytes follow")
                       .arg(nOfVertices).arg(nOfFaces).arg(rest));

    PointCloud cloud;
    const std::size_t n = std::size_t(nOfVertices);
    MemoryBudget::requireForPoints(n);
    cloud.positions.resize(n);
    if (variant.normals)
        cloud.normals.resize(n);
    if (variant.colors)
        cloud.colors.assign(n, 0xffffffffu);
    const int expected = variant.normals ? 6 : 3;
    for (std::size_t i = 0; i < n; ++i) {
        if (!lines.nextDataLine())
            throw ReadError(QStringLiteral("the file ends after %1 of %2 vertices").arg(i).arg(n));
        for (int c = 0; c < 3; ++c)
            cloud.positions[i][c] = lines.readFloat(expected);
        if (variant.normals)
            for (int c = 0; c < 3; ++c)
                cloud.normals[i][c] = lines.readFloat(expected);
        if (variant.colors)
            readColor(lines, expected + 3, cloud.colors[i]);
    }

    // Reused for all faces, so its memory is allocated only when a larger face comes.
    std::vector<std::uint32_t> face;
    for (std::int64_t f = 0; f < nOfFaces; ++f) {
        if (!lines.nextDataLine())
            throw ReadError(QStringLiteral("the file ends after %1 of %2 faces").arg(f).arg(nOfFaces));
        const std::int64_t corners = lines.readInteger(1);
        if (corners < 0)
            lines.fail(QStringLiteral("negative number of face vertices"));
        face.clear();
        for (std::int64_t j = 0; j < corners; ++j) {
            // The corner count comes from the file as 64 bits; the cap keeps the conversion to int
            // and the added 1 in range. It does not limit the loop.
            const std::int64_t index = lines.readInteger(int(std::min<std::int64_t>(corners, 1 << 20)) + 1);
            // Checked at full width, before the index is narrowed to 32 bits.
            if (index < 0 || index >= nOfVertices)
                lines.fail(QStringLiteral("face %1 refers to vertex %2, but there are %3 vertices").arg(f + 1).arg(index).arg(nOfVertices));
            face.push_back(std::uint32_t(index));
        }
        cloud.addFace(face.data(), face.size());
    }
    return cloud;
}
