/*
 * Builds text point files in memory: header() comes first, then append() once per surfel on the
 * same byte array. Each append fills a local buffer through a cursor that the helpers advance,
 * then copies the result out at once.
 */
#include "PointTextEncoding.h"

#include "WrittenValues.h"

#include <cstring>

namespace {

void appendVector(char*& p, const Vector3D& v)
{
    for (int c = 0; c < 3; ++c)
        WrittenValues::appendNumber(p, v[c]);
}

void appendWord(char*& p, const char* word)
{
    const std::size_t n = std::strlen(word);
    std::memcpy(p, word, n);
    p += n;
}

// Ends the line in place of the blank after its last number.
void endLine(char*& p)
{
    // Needs a number already written; the cursor stays put, as the newline takes the blank's
    // place.
    p[-1] = '\n';
}

} // namespace

QByteArray PointTextEncoding::header(SaveFormat::Kind kind, std::size_t nOfSurfels)
{
    switch (kind) {
    case SaveFormat::Off: return "OFF\n" + QByteArray::number(qulonglong(nOfSurfels)) + " 0 0\n";
    case SaveFormat::Obj: return "# Surfel Studio points: " + QByteArray::number(qulonglong(nOfSurfels)) + " vertices with normals\n";
    case SaveFormat::Xyz:
    case SaveFormat::Ply:
    case SaveFormat::None: break;
    }
    return QByteArray();
}

void PointTextEncoding::append(SaveFormat::Kind kind, QByteArray& out, const SurfelInterface& s)
{
    // OBJ needs the most: six numbers and five characters of words, which leaves each number up to
    // 41 characters with its blank.
    char line[8 * 32];
    char* p = line;
    switch (kind) {
    case SaveFormat::Xyz:
        appendVector(p, s.getPosition());
        appendVector(p, WrittenValues::unitNormalOf(s));
        endLine(p);
        break;
    case SaveFormat::Off:
        appendVector(p, s.getPosition());
        endLine(p);
        break;
    case SaveFormat::Obj:
        appendWord(p, "v ");
        appendVector(p, s.getPosition());
        endLine(p);
        appendWord(p, "vn ");
        appendVector(p, WrittenValues::unitNormalOf(s));
        endLine(p);
        break;
    case SaveFormat::Ply:
    case SaveFormat::None: break;
    }
    // For Ply and None the cursor has not moved, so nothing is added.
    out.append(line, p - line);
}
