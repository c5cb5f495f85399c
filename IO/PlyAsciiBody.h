#pragma once

#include "PlyHeader.h"
#include "PlyVertexLayout.h"
#include "PointCloud.h"
#include "TextScanner.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the rows of an ascii PLY body, one row a line; faults name their line.
class PlyAsciiBody
{
public:
    PlyAsciiBody(const PlyHeader& header, const char* data, std::size_t size);

    void readVertices(const PlyHeader::Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud);
    // Appends the faces' vertex lists, from the list property at indexProperty.
    void readFaces(const PlyHeader::Element& face, int indexProperty, PointCloud& cloud, std::size_t nOfVertices);
    void skip(const PlyHeader::Element& element);

private:
    void nextRow(const PlyHeader::Element& element, std::size_t row);
    template <class Scalar>
    void readRow(const PlyHeader::Element& element, std::size_t row, Scalar&& scalar, int indexProperty,
                 std::vector<std::uint32_t>* indices, std::size_t nOfVertices);

    TextScanner lines;
};
