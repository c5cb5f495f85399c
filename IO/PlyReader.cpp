/*
 * Joins the stages of a PLY read: parse the header, test its counts against the bytes present,
 * then pick the text or binary body reader and let readBody() run it over the elements in file
 * order. Both readers offer the same three methods, so one template serves them. The cloud's point
 * arrays are sized only after the counts have passed these checks and the memory budget.
 */
#include "PlyReader.h"

#include "PlyAsciiBody.h"
#include "PlyBinaryBody.h"
#include "PlyHeader.h"
#include "MemoryBudget.h"
#include "PlyVertexLayout.h"
#include "PrintableText.h"
#include "ReadError.h"

#include <limits>

namespace {

using Element = PlyHeader::Element;

// Where a face's vertex list lives in its element, if it has one.
int faceIndexProperty(const Element& element)
{
    if (element.name != "face")
        return -1;
    // A face element without a list under either name gives -1 and is later skipped like an
    // unknown element.
    for (const char* name : {"vertex_indices", "vertex_index"}) {
        const int i = element.indexOf(name);
        if (i >= 0 && element.properties[std::size_t(i)].isList)
            return i;
    }
    return -1;
}

QString quoted(const QByteArray& name)
{
    return QLatin1Char('\'') + PrintableText::of(name) + QLatin1Char('\'');
}

// What the file holds beyond what a surfel keeps: lost if the file is saved over.
QStringList contentsNotKept(const PlyHeader& header, const Element& vertex, const PlyVertexLayout& layout)
{
    QStringList lost;
    // These types are reported because positions are stored as float, whose 24-bit significand
    // cannot hold every double or 32-bit integer. indexOf() does not give -1 below, as the
    // layout's constructor has already thrown if an axis is missing.
    bool doubles = false, integers = false;
    for (const char* axis : {"x", "y", "z"}) {
        const PlyHeader::Type type = vertex.properties[std::size_t(vertex.indexOf(axis))].type;
        doubles = doubles || type == PlyHeader::Type::Float64;
        integers = integers || type == PlyHeader::Type::Int32 || type == PlyHeader::Type::UInt32;
    }
    if (doubles)
        lost << QStringLiteral("double-precision coordinates");
    else if (integers)
        lost << QStringLiteral("32-bit integer coordinates");
    QStringList properties;
    for (std::size_t p = 0; p < vertex.properties.size(); ++p)
        if (layout.getTarget(p) == PlyVertexLayout::Unused || layout.getTarget(p) == PlyVertexLayout::Alpha)
            properties << quoted(vertex.properties[p].name);
    if (!properties.isEmpty())
        lost << QStringLiteral("the vertex propert%1 %2").arg(properties.size() == 1 ? "y" : "ies", properties.join(QStringLiteral(", ")));
    for (const Element& e : header.elements) {
        if (&e == &vertex || e.count == 0)
            continue;
        if (faceIndexProperty(e) >= 0)
            lost << QStringLiteral("%1 face%2").arg(e.count).arg(e.count == 1 ? "" : "s");
        else
            lost << QStringLiteral("the element %1 (%2 entr%3)").arg(quoted(e.name)).arg(e.count).arg(e.count == 1 ? "y" : "ies");
    }
    return lost;
}

template <class Body>
PointCloud readBody(const PlyHeader& header, Body& body, QStringList& warnings)
{
    PointCloud cloud;
    // Header warnings go in first; the layout then adds its own to the same list.
    cloud.warnings = warnings;
    const Element* vertex = nullptr;
    // The first vertex element wins. A later one of the same name is skipped below, where
    // addresses are compared and not names.
    for (const Element& e : header.elements)
        if (e.name == "vertex" && !vertex)
            vertex = &e;
    if (!vertex)
        throw ReadError(QStringLiteral("the file has no vertex element"));
    // Face corners are 32-bit indices. With this limit the highest is 4294967294, which leaves
    // 4294967295 free as the dropped mark in removeNonFinitePoints().
    if (vertex->count > std::numeric_limits<std::uint32_t>::max())
        throw ReadError(QStringLiteral("%1 vertices are more than this editor can hold").arg(vertex->count));
    const PlyVertexLayout layout(*vertex, cloud.warnings);
    cloud.notKept = contentsNotKept(header, *vertex, layout);
    MemoryBudget::requireForPoints(std::size_t(vertex->count));
    bool facesRead = false;
    // Each element has to be consumed, wanted or not, to bring the body reader to the next one.
    // Faces may come before the vertices, as their indices are checked against the header's count
    // and not against loaded points.
    for (const Element& e : header.elements) {
        const int indexProperty = faceIndexProperty(e);
        if (&e == vertex) {
            layout.allocate(cloud, std::size_t(e.count));
            body.readVertices(e, layout, cloud);
        } else if (indexProperty >= 0 && !facesRead) {
            body.readFaces(e, indexProperty, cloud, std::size_t(vertex->count));
            facesRead = true;
        } else {
            body.skip(e);
        }
    }
    return cloud;
}

} // namespace

PointCloud PlyReader::read(const char* data, std::size_t size)
{
    QStringList warnings;
    const PlyHeader header = PlyHeader::parse(data, size, warnings);
    header.checkCountsAgainst(size - header.bodyOffset);
    if (header.format == PlyHeader::Format::Ascii) {
        PlyAsciiBody body(header, data, size);
        return readBody(header, body, warnings);
    }
    PlyBinaryBody body(header, data, size);
    return readBody(header, body, warnings);
}
