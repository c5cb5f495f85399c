#include "PlyReader.h"

#include "PlyAsciiBody.h"
#include "PlyBinaryBody.h"
#include "PlyHeader.h"
#include "PlyVertexLayout.h"
#include "ReadError.h"

#include <limits>

namespace {

using Element = PlyHeader::Element;

// Where a face's vertex list lives in its element, if it has one.
int faceIndexProperty(const Element& element)
{
    if (element.name != "face")
        return -1;
    for (const char* name : {"vertex_indices", "vertex_index"}) {
        const int i = element.indexOf(name);
        if (i >= 0 && element.properties[std::size_t(i)].isList)
            return i;
    }
    return -1;
}

template <class Body>
PointCloud readBody(const PlyHeader& header, Body& body, QStringList& warnings)
{
    PointCloud cloud;
    cloud.warnings = warnings;
    const Element* vertex = nullptr;
    for (const Element& e : header.elements)
        if (e.name == "vertex" && !vertex)
            vertex = &e;
    if (!vertex)
        throw ReadError(QStringLiteral("the file has no vertex element"));
    if (vertex->count > std::numeric_limits<std::uint32_t>::max())
        throw ReadError(QStringLiteral("%1 vertices are more than this editor can hold").arg(vertex->count));
    const PlyVertexLayout layout(*vertex, cloud.warnings);
        bool facesRead = false;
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
