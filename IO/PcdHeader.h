#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// The header of a PCD file (Point Cloud Library): the lines VERSION, FIELDS, SIZE, TYPE, COUNT,
// WIDTH, HEIGHT, VIEWPOINT, POINTS and DATA, '#' comments, and where the data starts. COUNT
// defaults to 1 each, HEIGHT to 1, POINTS to WIDTH * HEIGHT; VERSION and VIEWPOINT are checked
// but not used (the points are taken as they stand).
class PcdHeader
{
public:
    enum class Data { Ascii, Binary };

    struct Field
    {
        QByteArray name;
        std::size_t size = 4; // bytes of one value: 1, 2, 4 or 8
        char type = 'F';      // F (floating), U (unsigned), I (signed)
        std::uint64_t count = 1;
        std::size_t offset = 0; // of its first value within a binary record
    };

    // Parses the header at the start of data; throws ReadError naming the line and the fault.
    // binary_compressed data is refused by name.
    static PcdHeader parse(const char* data, std::size_t size);

    // The index of the field of that name, -1 when there is none.
    int indexOf(const char* name) const;
    // Values a point has in all (the tokens of an ascii line).
    std::uint64_t valuesPerPoint() const;

    std::vector<Field> fields;
    std::uint64_t nOfPoints = 0;
    std::size_t recordSize = 0; // bytes of one binary point
    Data data = Data::Ascii;
    std::size_t bodyOffset = 0;
    std::int64_t bodyLine = 1;
};
