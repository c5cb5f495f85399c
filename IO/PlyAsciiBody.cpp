/*
 * Reads the rows of a PLY text body, one data line a row. Vertices and faces both go through
 * readRow(), which passes scalars to a callback and collects the list property chosen as face
 * indices. The scanner keeps the position between calls, so elements must be read or skipped in
 * the order in which the header declares them.
 */
#include "PlyAsciiBody.h"

#include "PrintableText.h"
#include "ReadError.h"

#include <algorithm>

using Element = PlyHeader::Element;

PlyAsciiBody::PlyAsciiBody(const PlyHeader& header, const char* data, std::size_t size)
    : lines(data + header.bodyOffset, data + size, header.bodyLine, false)
{
}

void PlyAsciiBody::readVertices(const Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud)
{
    for (std::size_t i = 0; i < vertex.count; ++i) {
        // Zeroed for each row, so a target that no property supplies is 0 rather than left
        // undefined.
        double values[PlyVertexLayout::nOfTargets] = {};
        // The -1 matches no property, so lists are read past and the null index vector is never
        // touched.
        readRow(vertex, i, [&](std::size_t p, double v) {
            if (layout.getTarget(p) != PlyVertexLayout::Unused)
                values[layout.getTarget(p)] = v;
        }, -1, nullptr, 0);
        layout.store(cloud, i, values);
    }
}

void PlyAsciiBody::readFaces(const Element& face, int indexProperty, PointCloud& cloud, std::size_t nOfVertices)
{
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < face.count; ++i) {
        indices.clear();
        // The reverse of the vertex case: scalars are parsed and dropped, and only the index list
        // is kept.
        readRow(face, i, [](std::size_t, double) {}, indexProperty, &indices, nOfVertices);
        cloud.addFace(indices.data(), indices.size());
    }
}

void PlyAsciiBody::skip(const Element& element)
{
    // Moves on by lines alone; the numbers in them are not parsed.
    for (std::size_t i = 0; i < element.count; ++i)
        nextRow(element, i);
}

void PlyAsciiBody::nextRow(const Element& element, std::size_t row)
{
    if (!lines.nextDataLine())
        throw ReadError(QStringLiteral("the file ends after %1 of %2 %3 rows")
                            .arg(row).arg(element.count).arg(PrintableText::of(element.name)));
}

template <class Scalar>
void PlyAsciiBody::readRow(const Element& element, std::size_t row, Scalar&& scalar, int indexProperty,
             std::vector<std::uint32_t>* indices, std::size_t nOfVertices)
{
    nextRow(element, row);
    // One value per property, where a list counts with its length; the entries are added as each
    // length is read. A lone list '3 0 1 2' gives 1 + 3 = 4.
    int expected = int(element.properties.size());
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const PlyHeader::Property& property = element.properties[p];
        if (!property.isList) {
            scalar(p, lines.readDouble(expected));
            continue;
        }
        const std::int64_t n = lines.readInteger(expected);
        if (n < 0)
            lines.fail(QStringLiteral("negative list length %1").arg(n));
        // The cap keeps a huge length from overflowing when it is converted to int.
        expected += int(std::min<std::int64_t>(n, 1 << 20));
        for (std::int64_t j = 0; j < n; ++j) {
            const double value = lines.readDouble(expected);
            // Entries of other lists must still be read, or the next property would start in the
            // middle of them.
            if (int(p) != indexProperty)
                continue;
            // Must come before the cast, since converting a negative or too large double to an
            // unsigned integer is undefined.
            if (!PlyHeader::isVertexIndex(value, nOfVertices))
                lines.fail(QStringLiteral("face %1 refers to vertex %2, but there are %3 vertices").arg(row + 1).arg(value).arg(nOfVertices));
            indices->push_back(std::uint32_t(value));
        }
    }
    if (lines.hasToken())
        lines.fail(QStringLiteral("expected %1 numbers, found %2").arg(expected).arg(lines.countTokens()));
}
