/*
 * Turns the text header into a list of elements with typed properties and records where the body
 * starts. parse() takes one line at a time and hands it by keyword to a helper that reads the
 * remaining tokens; a property line extends the element declared last. The type sizes kept here
 * give the row sizes that the binary reader steps by and that checkCountsAgainst() uses to reject
 * counts the body cannot hold.
 */
#include "PlyHeader.h"

#include "PrintableText.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

struct TypeName
{
    const char* name;
    PlyHeader::Type type;
};

constexpr TypeName typeNames[] = {
    {"char", PlyHeader::Type::Int8},      {"int8", PlyHeader::Type::Int8},
    {"uchar", PlyHeader::Type::UInt8},    {"uint8", PlyHeader::Type::UInt8},
    {"short", PlyHeader::Type::Int16},    {"int16", PlyHeader::Type::Int16},
    {"ushort", PlyHeader::Type::UInt16},  {"uint16", PlyHeader::Type::UInt16},
    {"int", PlyHeader::Type::Int32},      {"int32", PlyHeader::Type::Int32},
    {"uint", PlyHeader::Type::UInt32},    {"uint32", PlyHeader::Type::UInt32},
    {"float", PlyHeader::Type::Float32},  {"float32", PlyHeader::Type::Float32},
    {"double", PlyHeader::Type::Float64}, {"float64", PlyHeader::Type::Float64},
};

QString text(std::string_view s)
{
    return PrintableText::of(s);
}

// Words must match the table exactly, case included. fail() must not return, since no value
// follows it.
PlyHeader::Type parseType(TextScanner& line)
{
    const std::string_view word = line.nextToken();
    for (const TypeName& t : typeNames)
        if (word == t.name)
            return t.type;
    line.fail(word.empty() ? QStringLiteral("property type missing")
                           : QStringLiteral("unknown property type '%1'").arg(text(word)));
}

std::string_view nameToken(TextScanner& line, const char* what)
{
    const std::string_view name = line.nextToken();
    if (name.empty())
        line.fail(QStringLiteral("%1 name missing").arg(QLatin1String(what)));
    return name;
}

void parseFormat(TextScanner& line, PlyHeader& header)
{
    const std::string_view word = line.nextToken();
    if (word == "ascii")
        header.format = PlyHeader::Format::Ascii;
    else if (word == "binary_little_endian")
        header.format = PlyHeader::Format::BinaryLittleEndian;
    else if (word == "binary_big_endian")
        header.format = PlyHeader::Format::BinaryBigEndian;
    else
        line.fail(QStringLiteral("unknown format '%1'").arg(text(word)));
}

void parseElement(TextScanner& line, PlyHeader& header)
{
    PlyHeader::Element element;
    const std::string_view name = nameToken(line, "element");
    element.name = QByteArray(name.data(), qsizetype(name.size()));
    const std::string_view count = line.nextToken();
    // from_chars stops at the first character it cannot use, so the end is checked as well: '12x'
    // parses as 12 but stops short. A minus sign or a value beyond 64 bits sets the error.
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), element.count);
    if (count.empty() || error != std::errc() || end != count.data() + count.size())
        line.fail(QStringLiteral("element count '%1' is not a whole number").arg(text(count)));
    header.elements.push_back(std::move(element));
}

void parseProperty(TextScanner& line, PlyHeader& header)
{
    // Without this, back() at the end would be called on an empty vector.
    if (header.elements.empty())
        line.fail(QStringLiteral("property before any element"));
    PlyHeader::Property property;
    // The copy looks ahead without consuming the token, which for a scalar property is already its
    // type. In 'list uchar int vertex_indices' the tokens after list give countType UInt8, type
    // Int32 and the name.
    TextScanner peek = line;
    if (peek.nextToken() == "list") {
        line.nextToken();
        property.isList = true;
        property.countType = parseType(line);
        // The body reader casts the length to an item count, so fractions and NaN are ruled out
        // here.
        if (PlyHeader::isFloating(property.countType))
            line.fail(QStringLiteral("a list length cannot be a floating-point type"));
    }
    property.type = parseType(line);
    const std::string_view name = nameToken(line, "property");
    property.name = QByteArray(name.data(), qsizetype(name.size()));
    header.elements.back().properties.push_back(std::move(property));
}

} // namespace

bool PlyHeader::Element::hasLists() const
{
    for (const Property& p : properties)
        if (p.isList)
            return true;
    return false;
}

// Three floats and a uchar give 13; a lone list with a uchar length gives 1, whatever its item
// type.
std::size_t PlyHeader::Element::minimumRowSize() const
{
    std::size_t size = 0;
    for (const Property& p : properties)
        size += sizeOf(p.isList ? p.countType : p.type);
    return size;
}

// Gives the first match if a name occurs twice, and -1 if there is none.
int PlyHeader::Element::indexOf(const char* propertyName) const
{
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name == propertyName)
            return int(i);
    return -1;
}

std::size_t PlyHeader::sizeOf(Type type)
{
    switch (type) {
    case Type::Int8:
    case Type::UInt8:
        return 1;
    case Type::Int16:
    case Type::UInt16:
        return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32:
        return 4;
    case Type::Float64:
        return 8;
    }
    return 0;
}

PlyHeader PlyHeader::parse(const char* data, std::size_t size, QStringList& warnings)
{
    PlyHeader header;
    TextScanner line(data, data + size, 1, false);
    // A carriage return may follow the word, so files with CRLF line ends are accepted; 'ply2' is
    // not.
    if (!line.nextLine() || line.getLine().substr(0, 3) != "ply" || line.getLine().find_first_not_of("\r", 3) != std::string_view::npos)
        throw ReadError(QStringLiteral("not a PLY file: the first line is not 'ply'"));
    // The format member defaults to Ascii, so a missing format line would go unnoticed without
    // this flag.
    bool hasFormat = false;
    while (line.nextLine()) {
        const std::string_view keyword = line.nextToken();
        if (keyword == "end_header") {
            if (!hasFormat)
                line.fail(QStringLiteral("the header has no format line"));
            // The body begins right after this line. Parsing stops here because what follows may
            // be binary and must not be scanned as header text.
            header.bodyOffset = std::size_t(line.getRest() - data);
            header.bodyLine = line.getLineNumber() + 1;
            return header;
        }
        if (keyword == "format") {
            parseFormat(line, header);
            hasFormat = true;
        } else if (keyword == "element") {
            parseElement(line, header);
        } else if (keyword == "property") {
            parseProperty(line, header);
        } else if (keyword != "comment" && keyword != "obj_info" && !keyword.empty()) {
            // Blank lines, comments and obj_info lines do not get here, so they raise no warning.
            warnings << QStringLiteral("line %1: unknown header line skipped: '%2'")
                            .arg(line.getLineNumber())
                            .arg(text(line.getLine()).trimmed());
        }
    }
    throw ReadError(QStringLiteral("the header has no end_header line"));
}

void PlyHeader::checkCountsAgainst(std::size_t bodySize) const
{
    // Summed in long double so that absurd counts cannot wrap around.
    long double needed = 0;
    // A binary body with 100 vertices of three floats and 50 faces of one uchar-counted list needs
    // 1200 + 50 = 1250 bytes. This is a lower bound, so passing does not prove the body complete,
    // and the binary reader still checks as it goes.
    for (const Element& e : elements) {
        // An ascii value takes at least one character.
        const long double row = format == Format::Ascii ? (long double)e.properties.size()
                                                        : (long double)e.minimumRowSize();
        needed += row * (long double)e.count;
    }
    if (needed <= (long double)bodySize)
        return;
    QStringList counts;
    for (const Element& e : elements)
        counts << QStringLiteral("%1 %2").arg(PrintableText::of(e.name)).arg(e.count);
    throw ReadError(QStringLiteral("the header's counts (%1) need at least %2 bytes, but only %3 bytes follow the header")
                        .arg(counts.join(QStringLiteral(", ")))
                        .arg(double(needed), 0, 'f', 0)
                        .arg(bodySize));
}
