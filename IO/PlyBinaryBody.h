#pragma once

#include "PlyHeader.h"
#include "PlyVertexLayout.h"
#include "PointCloud.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the rows of a binary PLY body in either byte order, checking every read against the end
// of the data; faults name their byte offset. Vertex rows without lists are read in parallel.
class PlyBinaryBody
{
public:
    PlyBinaryBody(const PlyHeader& header, const char* data, std::size_t size);

    void readVertices(const PlyHeader::Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud);
    // Appends the faces' vertex lists, from the list property at indexProperty.
    void readFaces(const PlyHeader::Element& face, int indexProperty, PointCloud& cloud, std::size_t nOfVertices);
    void skip(const PlyHeader::Element& element);

private:
    void readFixedVertices(const PlyHeader::Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud);
    void requireRows(const PlyHeader::Element& element, std::size_t rowSize);
    const unsigned char* take(std::size_t n, const PlyHeader::Element& element, std::size_t row);
    template <class Scalar>
    void walkRow(const PlyHeader::Element& element, std::size_t row, Scalar&& scalar, int indexProperty,
                 std::vector<std::uint32_t>* indices, std::size_t nOfVertices);

    const unsigned char* begin;
    const unsigned char* end;
    const unsigned char* cursor;
    bool swap;
};
