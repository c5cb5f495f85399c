/*
 * Builds small PCD and LAS files in memory, writes them to a temporary folder and checks what the
 * surfel reader makes of them. One table of six points feeds the PCD builder and also supplies the
 * expected values, so an encoding and its check can't drift apart. The LAS tests hold stored
 * integers instead and work out the expected coordinates themselves. Floats are compared by their
 * bits, and surfels are matched to points by order, so a reader that reorders points fails too.
 */
#include "IoTestFiles.h"

#include "PointSet.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

struct Point
{
    float x, y, z, nx, ny, nz;
    // The top byte is zero in each point of the table; the reader is expected to fill it with 0xff
    // as alpha.
    std::uint32_t rgb;
};

// Awkward floats that a careless reader rounds, and one hole (NaN) of an organised cloud.
const Point points[] = {
    {0.1f, -0.0f, 1.0f / 3.0f, 0.6f, 0.8f, 0.0f, 0x00ff8000u},
    {123456.789f, 7e-8f, -2.5f, 0.0f, 0.0f, -1.0f, 0x000000ffu},
    {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
     std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0},
    {-1.0f, 2.0f, 3.0f, 0.28f, -0.96f, 0.0f, 0x0012ab34u},
    {5.0f, 4.0f, 1e-3f, 1.0f, 0.0f, 0.0f, 0x00ffffffu},
    {0.0f, 9.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0x00010203u},
};

// The argument's type sets how many bytes go out, in the host's byte order, so callers must pass
// exactly the width the header declares.
template <class T>
void append(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Gives the shortest text that parses back to the same float. std::to_chars writes no terminating
// zero, hence the length taken from its end pointer.
QByteArray text(float v)
{
    char buffer[32];
    return QByteArray(buffer, int(std::to_chars(buffer, buffer + 32, v).ptr - buffer));
}

// A PCD of the six points as an organised 3 x 2 cloud, with fields the reader must skip around
// the ones it reads: intensity (F 4), a 3-value descriptor (U 2), a label (I 1).
QByteArray pcd(bool binary, char rgbType, bool withNormals)
{
    // FIELDS, SIZE, TYPE and COUNT must list the same fields in the order the body writes them.
    // With normals a binary record is 7 * 4 + 3 * 2 + 4 + 1 = 39 bytes, without them 27.
    QByteArray header = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n";
    header += withNormals ? "FIELDS x intensity y z normal_x normal_y normal_z desc rgb label\n"
                          : "FIELDS x intensity y z desc rgb label\n";
    header += withNormals ? "SIZE 4 4 4 4 4 4 4 2 4 1\n" : "SIZE 4 4 4 4 2 4 1\n";
    header += withNormals ? QByteArray("TYPE F F F F F F F U ") + rgbType + " I\n" : QByteArray("TYPE F F F F U ") + rgbType + " I\n";
    header += withNormals ? "COUNT 1 1 1 1 1 1 1 3 1 1\n" : "COUNT 1 1 1 1 3 1 1\n";
    header += "WIDTH 3\nHEIGHT 2\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\n";
    header += binary ? "DATA binary\n" : "DATA ascii\n";
    QByteArray body;
    for (const Point& p : points) {
        // The colour's bits taken as a float, not its value converted: 0x000000ff becomes a tiny
        // subnormal number, which the ASCII form must carry through text without loss.
        const float rgbFloat = std::bit_cast<float>(p.rgb);
        if (binary) {
            append(body, p.x);
            append(body, 42.0f);
            append(body, p.y);
            append(body, p.z);
            if (withNormals)
                for (float n : {p.nx, p.ny, p.nz})
                    append(body, n);
            // The loop variable's type makes each item two bytes; plain int would shift the fields
            // after it.
            for (std::uint16_t d : {1, 2, 3})
                append(body, d);
            if (rgbType == 'F')
                append(body, rgbFloat);
            else
                append(body, p.rgb);
            append(body, std::int8_t(-7));
        } else {
            body += text(p.x) + " 42 " + text(p.y) + " " + text(p.z);
            if (withNormals)
                body += " " + text(p.nx) + " " + text(p.ny) + " " + text(p.nz);
            body += " 1 2 3 " + (rgbType == 'F' ? text(rgbFloat) : QByteArray::number(p.rgb)) + " -7\n";
        }
    }
    return header + body;
}

// Comparing bits tells -0.0f from 0.0f, which == treats as equal.
std::uint32_t bitsOf(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

TEST(PcdReader, ReadsEveryVariantBitForBitAndDropsTheHoles)
{
    TestFolder folder;
    // Four variants are enough for each pairing of two settings to occur once, such as binary with
    // float rgb, or unsigned rgb with normals.
    const struct
    {
        const char* name;
        bool binary;
        char rgbType;
        bool withNormals;
    } variants[] = {{"ascii_float_rgb.pcd", false, 'F', true}, {"ascii_unsigned_rgb.pcd", false, 'U', false},
                    {"binary_float_rgb.pcd", true, 'F', false}, {"binary_unsigned_rgb.pcd", true, 'U', true}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const SurfelFileReadResult result = readOrFail(folder.write(v.name, pcd(v.binary, v.rgbType, v.withNormals)));
        ASSERT_TRUE(result.object);
        ASSERT_EQ(result.warnings.size(), 1);
        EXPECT_EQ(result.warnings[0].toStdString(),
                  std::string(v.name) + ": 1 point with NaN or infinite coordinates skipped (the first is point 3)");
        const auto read = surfelsOf(*result.object);
        ASSERT_EQ(read.size(), 5u);
        std::size_t i = 0;
        for (const Point& p : points) {
            if (std::isnan(p.x))
                continue;
            SCOPED_TRACE(i);
            // The index moves on only for points that are kept, so after the hole read[2] is
            // compared with points[3].
            const SurfelInterface& s = *read[i++];
            EXPECT_EQ(bitsOf(s.getPosition().x), bitsOf(p.x));
            EXPECT_EQ(bitsOf(s.getPosition().y), bitsOf(p.y));
            EXPECT_EQ(bitsOf(s.getPosition().z), bitsOf(p.z));
            if (v.withNormals) {
                EXPECT_EQ(bitsOf(s.getNormal().x), bitsOf(p.nx));
                EXPECT_EQ(bitsOf(s.getNormal().y), bitsOf(p.ny));
                EXPECT_EQ(bitsOf(s.getNormal().z), bitsOf(p.nz));
            }
            EXPECT_EQ(s.getDiffuseColor(), 0xff000000u | p.rgb);
        }
    }
}

TEST(PcdReader, IsRecognisedByItsStartUnderAnyName)
{
    TestFolder folder;
    QByteArray noComment = pcd(true, 'U', false);
    // Cuts the leading comment line with its newline, so the file starts at VERSION.
    noComment.remove(0, noComment.indexOf('\n') + 1);
    for (const auto& [name, bytes] : {std::pair{"scan.dat", pcd(false, 'F', true)}, {"scan", noComment}}) {
        const SurfelFileReadResult result = readOrFail(folder.write(name, bytes));
        ASSERT_TRUE(result.object) << name;
        EXPECT_EQ(result.object->getSurfelCollection()->getNofSurfels(), 5u);
    }
}

// Scales and shifts in double and rounds to float once, at the end; rounding earlier could change
// the last bits. Stored 100 with scale 0.01 and offset 1000.5 gives 1001.5.
float lasCoordinate(std::int32_t stored, double scale, double offset)
{
    return float(double(stored) * scale + offset);
}

TEST(LasReader, ReadsEachVersionAndFormatWithScaleOffsetAndColours)
{
    TestFolder folder;
    const struct
    {
        const char* name;
        int versionMinor, format;
        // Lengthens each record past its format's own size: format 3 with 4 extra bytes has
        // records of 34 + 4 = 38, so the reader must step by the header's record length.
        std::size_t extraBytes;
        std::uint16_t colourScale; // 256: 16-bit colours; 1: a file written with 8-bit ones
    } variants[] = {{"v12_format0.las", 2, 0, 0, 0}, {"v12_format2.las", 2, 2, 0, 256}, {"v13_format3.las", 3, 3, 4, 1},
                    {"v14_format6.las", 4, 6, 0, 0}, {"v14_format7.las", 4, 7, 3, 1}, {"v14_format10.las", 4, 10, 0, 256}};
    // The third point lies near the limits of 32-bit integers, where the scaled x and y need more
    // digits than a float holds and the rounding shows.
    const std::int32_t stored[][3] = {{0, 0, 0}, {100, -250, 7}, {-2147483647, 2147483647, 12345}, {5, 5, -5}, {90, 10, 40}};
    const std::uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 34, 56}, {255, 255, 255}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        LasTestFile las(v.versionMinor, v.format, v.extraBytes);
        las.scale[2] = 0.001;
        las.offset[0] = 1000.5;
        las.offset[1] = -20.25;
        // With 16-bit colours green also gets a low byte of 0x7f: 34 is stored as 34 * 256 + 127 =
        // 8831 and must still come back as 34.
        for (int i = 0; i < 5; ++i)
            las.add({stored[i][0], stored[i][1], stored[i][2], std::uint16_t(colours[i][0] * v.colourScale),
                     std::uint16_t(colours[i][1] * v.colourScale + (v.colourScale == 256 ? 0x7f : 0)),
                     std::uint16_t(colours[i][2] * v.colourScale)});
        const SurfelFileReadResult result = readOrFail(folder.write(v.name, las.bytes()));
        ASSERT_TRUE(result.object);
        const auto read = surfelsOf(*result.object);
        ASSERT_EQ(read.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(bitsOf(read[i]->getPosition()[c]), bitsOf(lasCoordinate(stored[i][c], las.scale[c], las.offset[c])));
            EXPECT_TRUE(PointSet::isUnit(read[i]->getNormal())) << "estimated";
            // Formats without colour are expected to come out opaque white.
            const QRgb expected = v.colourScale == 0 ? 0xffffffffu : qRgb(colours[i][0], colours[i][1], colours[i][2]);
            EXPECT_EQ(read[i]->getDiffuseColor(), expected);
        }
    }
}

TEST(LasReader, IsRecognisedByItsSignatureAndWarnsWhenFloatsLoseItsResolution)
{
    TestFolder folder;
    LasTestFile las(2, 0);
    for (std::int32_t i = 0; i < 4; ++i)
        las.add({i, i * i, 0});
    const SurfelFileReadResult plain = readOrFail(folder.write("tile", las.bytes()));
    ASSERT_TRUE(plain.object);
    EXPECT_TRUE(plain.warnings.isEmpty());

    // Map coordinates near 4,000 km at centimetres: float has steps of 0.25 m there.
    las.offset[1] = 4000000;
    // The builder leaves the header's bounds at zero, so they are patched into the finished bytes.
    // Between 2^21 and 2^22 neighbouring floats are 0.25 apart, well above the file's 0.01 scale.
    QByteArray bytes = las.bytes();
    LasTestFile::put<double>(bytes, 195, 4000000.1); // the header's largest y
    LasTestFile::put<double>(bytes, 203, 4000000.0);
    const SurfelFileReadResult far = readOrFail(folder.write("far.las", bytes));
    ASSERT_EQ(far.warnings.size(), 1);
    EXPECT_EQ(far.warnings[0].toStdString(), "far.las: coordinates up to 4e+06 are kept in single precision, to steps of 0.25, "
                                             "coarser than the file's resolution");
    // Bounds that are no numbers say nothing of the coordinates.
    LasTestFile::put<double>(bytes, 195, std::numeric_limits<double>::quiet_NaN());
    // The points are still the far ones and only the bounds have changed, so the missing warning
    // shows that it depends on the header's bounds.
    LasTestFile::put<double>(bytes, 203, -std::numeric_limits<double>::infinity());
    const SurfelFileReadResult unknown = readOrFail(folder.write("unknown_bounds.las", bytes));
    EXPECT_TRUE(unknown.warnings.isEmpty()) << unknown.warnings.join("; ").toStdString();
}

} // namespace
