#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// The header of a PLY file: format, elements and their properties, and where the body starts.
class PlyHeader
{
public:
    enum class Format { Ascii, BinaryLittleEndian, BinaryBigEndian };
    enum class Type : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

    struct Property
    {
        QByteArray name;
        Type type = Type::Float32;
        bool isList = false;
        Type countType = Type::UInt8;
    };
    struct Element
    {
        QByteArray name;
        std::uint64_t count = 0;
        std::vector<Property> properties;
        bool hasLists() const;
        // Bytes of one binary row; for rows with lists, the least a row can take (empty lists).
        std::size_t minimumRowSize() const;
        int indexOf(const char* propertyName) const;
    };

    // Parses the header at the start of data; throws ReadError on a malformed header. Unknown
    // header lines are skipped with a warning.
    static PlyHeader parse(const char* data, std::size_t size, QStringList& warnings);

    static std::size_t sizeOf(Type type);
    static bool isFloating(Type type) { return type == Type::Float32 || type == Type::Float64; }
    // Whether a face list's value names one of the vertices.
    static bool isVertexIndex(double value, std::size_t nOfVertices)
    {
        return value >= 0 && value < double(nOfVertices) && value == double(std::uint64_t(value));
    }

    Format format = Format::Ascii;
    std::vector<Element> elements;
    std::size_t bodyOffset = 0;
    std::int64_t bodyLine = 1;

    // Throws when the counts cannot fit into the body: checked before anything is allocated.
    void checkCountsAgainst(std::size_t bodySize) const;
};
