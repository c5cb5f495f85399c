/*
 * Reads the text in one pass, handing each line by its keyword to a method of ObjState that takes
 * the remaining tokens. Faces are resolved against the vertices and normals read so far, so they
 * can refer only to what precedes them. Normals are collected in a list of their own, and finish()
 * must run after the last line to bring them into vertex order. Errors go through lines.fail(),
 * and the code after such a call relies on it not returning.
 */
#include "ObjReader.h"

#include "MemoryBudget.h"
#include "PrintableText.h"
#include "ReadError.h"
#include "TextScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The indices as written, 1-based or negative, before resolve(). A texture index is parsed but not
// kept.
struct Corner
{
    std::int64_t vertex = 0;
    std::int64_t normal = 0; // 0: none
};

QString text(std::string_view s)
{
    return PrintableText::of(s);
}

// Turns a 1-based or negative (relative) OBJ index into a 0-based one; -1 when out of range.
std::int64_t resolve(std::int64_t index, std::size_t count)
{
    const std::int64_t n = std::int64_t(count);
    // With 10 vertices, 1 becomes 0 and -1 becomes 9, while 11 and -11 are both out of range.
    const std::int64_t resolved = index > 0 ? index - 1 : n + index;
    return index != 0 && resolved >= 0 && resolved < n ? resolved : -1;
}

Corner parseCorner(const TextScanner& lines, std::string_view token)
{
    Corner corner;
    std::int64_t fields[3] = {0, 0, 0};
    std::size_t field = 0;
    const char* p = token.data();
    const char* end = p + token.size();
    while (field < 3) {
        // An empty field keeps its 0: '7//3' gives 7, 0, 3, and '7' alone gives 7, 0, 0.
        if (p < end && *p != '/') {
            const auto [stop, error] = std::from_chars(p, end, fields[field]);
            if (error != std::errc() || (stop < end && *stop != '/'))
                lines.fail(QStringLiteral("'%1' is not a face vertex").arg(text(token)));
            p = stop;
        }
        if (p == end)
            break;
        ++p; // the slash
        ++field;
    }
    // Refuses an empty vertex field as well as a written 0, which is no OBJ index.
    if (fields[0] == 0)
        lines.fail(QStringLiteral("'%1' is not a face vertex").arg(text(token)));
    corner.vertex = fields[0];
    corner.normal = fields[2];
    return corner;
}

struct ObjState
{
    PointCloud cloud;
    std::vector<Vector3D> normals;
    // For each vertex, its place in normals, or -1 for none. Stays empty until a face names a
    // normal, and can end up shorter than the vertex list.
    std::vector<std::int64_t> normalOfVertex;
    bool anyColor = false;

    void vertex(TextScanner& lines)
    {
        Vector3D p;
        for (int c = 0; c < 3; ++c)
            p[c] = lines.readFloat(3);
        cloud.positions.push_back(p);
        // Vertices without a colour get white, so that colors stays as long as positions.
        QRgb color = 0xffffffffu;
        if (lines.countTokens() >= 6) {
            float rgb[3];
            for (float& c : rgb)
                c = std::clamp(lines.readFloat(6), 0.0f, 1.0f);
            // Rounded to nearest: 0.5 becomes 128.
            color = qRgb(int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)), int(std::lround(rgb[2] * 255)));
            anyColor = true;
        }
        cloud.colors.push_back(color);
    }

    void normal(TextScanner& lines)
    {
        Vector3D n;
        for (int c = 0; c < 3; ++c)
            n[c] = lines.readFloat(3);
        normals.push_back(n);
    }

    void face(TextScanner& lines)
    {
        std::vector<std::uint32_t> indices;
        for (std::string_view token = lines.nextToken(); !token.empty(); token = lines.nextToken()) {
            const Corner corner = parseCorner(lines, token);
            const std::int64_t v = resolve(corner.vertex, cloud.positions.size());
            if (v < 0)
                lines.fail(QStringLiteral("the face refers to vertex %1, but %2 vertices precede it").arg(corner.vertex).arg(cloud.positions.size()));
            indices.push_back(std::uint32_t(v));
            if (corner.normal != 0) {
                const std::int64_t n = resolve(corner.normal, normals.size());
                if (n < 0)
                    lines.fail(QStringLiteral("the face refers to normal %1, but %2 normals precede it").arg(corner.normal).arg(normals.size()));
                // Vertices may be added between faces, so the table is brought up to the current
                // count each time, with new entries unpaired.
                normalOfVertex.resize(cloud.positions.size(), -1);
                // The first normal paired with a vertex wins; where faces meet with different
                // normals, the later ones are not used.
                if (normalOfVertex[std::size_t(v)] < 0)
                    normalOfVertex[std::size_t(v)] = n;
            }
        }
        if (indices.size() < 3)
            lines.fail(QStringLiteral("a face needs at least 3 vertices, found %1").arg(indices.size()));
        cloud.addFace(indices.data(), indices.size());
    }

    void finish()
    {
        // Without a single coloured vertex the array holds nothing but the white filler.
        if (!anyColor)
            cloud.colors.clear();
        if (!normalOfVertex.empty()) {
            cloud.normals.assign(cloud.positions.size(), Vector3D(0, 0, 0));
            // Vertices that no face pairs with a normal keep the zero vector.
            for (std::size_t v = 0; v < normalOfVertex.size(); ++v)
                if (normalOfVertex[v] >= 0)
                    cloud.normals[v] = normals[std::size_t(normalOfVertex[v])];
        } else if (!normals.empty() && normals.size() == cloud.positions.size()) {
            cloud.normals = normals;
        } else if (!normals.empty()) {
            cloud.warnings << QStringLiteral("%1 normals for %2 vertices and no faces pairing them: normals ignored")
                                  .arg(normals.size()).arg(cloud.positions.size());
        }
    }
};

} // namespace

PointCloud ObjReader::read(const char* data, std::size_t size)
{
    // The vertex arrays grow by doubling: up to about twice the text.
    MemoryBudget::require(2 * size);
    TextScanner lines(data, data + size);
    ObjState state;
    while (lines.nextDataLine()) {
        const std::string_view keyword = lines.nextToken();
        lines.startData();
        if (keyword == "v")
            state.vertex(lines);
        else if (keyword == "vn")
            state.normal(lines);
        else if (keyword == "f")
            state.face(lines);
    }
    state.finish();
    // The cloud is a member of a local object, which a plain return would copy.
    return std::move(state.cloud);
}
