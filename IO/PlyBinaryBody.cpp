/*
 * Reads a binary PLY body with one cursor that starts at the header's body offset and moves
 * forward, so elements must be read or skipped in the order the header lists them. Rows of fixed
 * size are checked once as a block and then addressed by multiplication, which lets vertices be
 * decoded in parallel. Rows with lists have no size known beforehand and are walked value by
 * value, with the room checked along the way.
 */
#include "PlyBinaryBody.h"

#include "PrintableText.h"
#include "ReadError.h"

#include <tbb/parallel_for.h>

#include <bit>
#include <cstring>
#include <type_traits>

namespace {

using Type = PlyHeader::Type;
using Element = PlyHeader::Element;

// Rows are packed, so p may be unaligned for T, and memcpy avoids a misaligned read. Bytes are
// swapped as an integer, before any float exists: 3F 80 00 00 from a big-endian file loads on a
// little-endian machine as 0x0000803F and swaps to 0x3F800000, which is 1.0.
template <class T>
T loadSwapped(const unsigned char* p, bool swap)
{
    using Bits = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                 std::conditional_t<sizeof(T) == 2, std::uint16_t,
                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    Bits bits;
    std::memcpy(&bits, p, sizeof(T));
    if (swap) {
        if constexpr (sizeof(T) == 2)
            bits = __builtin_bswap16(bits);
        else if constexpr (sizeof(T) == 4)
            bits = __builtin_bswap32(bits);
        else if constexpr (sizeof(T) == 8)
            bits = __builtin_bswap64(bits);
    }
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// A double holds each of these types exactly, 32-bit integers included, so coordinates and indices
// can share one return type.
double loadValue(const unsigned char* p, Type type, bool swap)
{
    switch (type) {
    case Type::Int8: return loadSwapped<std::int8_t>(p, swap);
    case Type::UInt8: return loadSwapped<std::uint8_t>(p, swap);
    case Type::Int16: return loadSwapped<std::int16_t>(p, swap);
    case Type::UInt16: return loadSwapped<std::uint16_t>(p, swap);
    case Type::Int32: return loadSwapped<std::int32_t>(p, swap);
    case Type::UInt32: return loadSwapped<std::uint32_t>(p, swap);
    case Type::Float32: return loadSwapped<float>(p, swap);
    case Type::Float64: return loadSwapped<double>(p, swap);
    }
    return 0;
}

} // namespace

// Swapping is needed when file and machine differ: little-endian on both sides gives false !=
// false, so no swap. end and cursor are computed from begin, which relies on begin being declared
// first.
PlyBinaryBody::PlyBinaryBody(const PlyHeader& header, const char* data, std::size_t size)
    : begin(reinterpret_cast<const unsigned char*>(data)), end(begin + size),
      cursor(begin + header.bodyOffset),
      swap((header.format == PlyHeader::Format::BinaryBigEndian) != (std::endian::native == std::endian::big))
{
}

void PlyBinaryBody::readVertices(const Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud)
{
    if (!vertex.hasLists())
        readFixedVertices(vertex, layout, cloud);
    else
        for (std::size_t i = 0; i < vertex.count; ++i) {
            // Fresh zeros for each row, so targets that no property feeds reach store() as 0. The
            // -1 below matches no property, so lists are passed over and the null indices pointer
            // is not used.
            double values[PlyVertexLayout::nOfTargets] = {};
            walkRow(vertex, i, [&](std::size_t p, double v) {
                if (layout.getTarget(p) != PlyVertexLayout::Unused)
                    values[layout.getTarget(p)] = v;
            }, -1, nullptr, 0);
            layout.store(cloud, i, values);
        }
}

void PlyBinaryBody::readFaces(const Element& face, int indexProperty, PointCloud& cloud, std::size_t nOfVertices)
{
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < face.count; ++i) {
        indices.clear();
        walkRow(face, i, [](std::size_t, double) {}, indexProperty, &indices, nOfVertices);
        cloud.addFace(indices.data(), indices.size());
    }
}

void PlyBinaryBody::skip(const Element& element)
{
    if (!element.hasLists()) {
        // Checked before the cursor moves, which also rules out overflow in the multiplication.
        requireRows(element, element.minimumRowSize());
        cursor += element.minimumRowSize() * element.count;
        return;
    }
    for (std::size_t i = 0; i < element.count; ++i)
        walkRow(element, i, [](std::size_t, double) {}, -1, nullptr, 0);
}

void PlyBinaryBody::readFixedVertices(const Element& vertex, const PlyVertexLayout& layout, PointCloud& cloud)
{
    struct Slot
    {
        std::size_t offset;
        Type type;
        PlyVertexLayout::Target target;
    };
    // Unused properties are not decoded but still count towards the offsets. For float x, y, z, an
    // unused double and a uchar red, the slots sit at 0, 4, 8 and 20, and a row is 21 bytes.
    std::vector<Slot> used;
    std::size_t offset = 0;
    for (std::size_t p = 0; p < vertex.properties.size(); ++p) {
        if (layout.getTarget(p) != PlyVertexLayout::Unused)
            used.push_back({offset, vertex.properties[p].type, layout.getTarget(p)});
        offset += PlyHeader::sizeOf(vertex.properties[p].type);
    }
    const std::size_t rowSize = offset;
    requireRows(vertex, rowSize);
    const unsigned char* rows = cursor;
    const bool swapBytes = swap;
    // Each row is located from its index alone, so blocks can run in any order. The member cursor
    // moves only after all of them are done.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertex.count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        double values[PlyVertexLayout::nOfTargets] = {};
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const unsigned char* row = rows + i * rowSize;
            for (const Slot& s : used)
                values[s.target] = loadValue(row + s.offset, s.type, swapBytes);
            layout.store(cloud, i, values);
        }
    });
    cursor += rowSize * vertex.count;
}

// Lists longer than the header check assumed may have used up the room of later rows.
void PlyBinaryBody::requireRows(const Element& element, std::size_t rowSize)
{
    // Dividing avoids overflow with a huge count, and the zero test covers an element without
    // properties. With 30 bytes left, 13-byte rows and a count of 5, two rows fit, so the error
    // names row 3 and the byte where it starts.
    const std::size_t left = std::size_t(end - cursor);
    if (rowSize > 0 && left / rowSize < element.count)
        throw ReadError(QStringLiteral("byte %1: the data ends inside %2 %3 of %4")
                            .arg(std::size_t(cursor - begin) + left / rowSize * rowSize)
                            .arg(PrintableText::of(element.name))
                            .arg(left / rowSize + 1)
                            .arg(element.count));
}

const unsigned char* PlyBinaryBody::take(std::size_t n, const Element& element, std::size_t row)
{
    if (std::size_t(end - cursor) < n)
        throw ReadError(QStringLiteral("byte %1: the data ends inside %2 %3 of %4")
                            .arg(std::size_t(cursor - begin))
                            .arg(PrintableText::of(element.name))
                            .arg(row + 1)
                            .arg(element.count));
    const unsigned char* p = cursor;
    cursor += n;
    return p;
}

// Reads one row, handing each scalar to scalar(property, value); the list at indexProperty is
// checked against nOfVertices and appended to indices.
template <class Scalar>
void PlyBinaryBody::walkRow(const Element& element, std::size_t row, Scalar&& scalar, int indexProperty,
             std::vector<std::uint32_t>* indices, std::size_t nOfVertices)
{
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const PlyHeader::Property& property = element.properties[p];
        const std::size_t itemSize = PlyHeader::sizeOf(property.type);
        if (!property.isList) {
            scalar(p, loadValue(take(itemSize, element, row), property.type, swap));
            continue;
        }
        // Noted before take() moves the cursor, so a bad length is reported where it is stored.
        const std::size_t countOffset = std::size_t(cursor - begin);
        const double count = loadValue(take(PlyHeader::sizeOf(property.countType), element, row), property.countType, swap);
        if (count < 0)
            throw ReadError(QStringLiteral("byte %1: negative list length in %2 %3").arg(countOffset).arg(PrintableText::of(element.name)).arg(row + 1));
        const std::size_t n = std::size_t(count);
        // take() is called here for its exception: with 100 bytes left, 200 items of 4 bytes
        // exceed the 25 that fit. Past this point the whole list lies within the data, so it can
        // be skipped with one addition.
        if (n > std::size_t(end - cursor) / itemSize)
            take(n * itemSize, element, row);
        if (int(p) != indexProperty) {
            cursor += n * itemSize;
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t at = std::size_t(cursor - begin);
            const double index = loadValue(take(itemSize, element, row), property.type, swap);
            if (!PlyHeader::isVertexIndex(index, nOfVertices))
                throw ReadError(QStringLiteral("byte %1: face %2 refers to vertex %3, but there are %4 vertices")
                                    .arg(at).arg(row + 1).arg(index).arg(nOfVertices));
            indices->push_back(std::uint32_t(index));
        }
    }
}
