/*
 * Builds small PLY files in memory, saves them in a test folder, reads them back and compares the
 * surfels with values worked out by hand. Header text and data rows are given separately, so a row
 * must hold its cells in the order and with the types the header declares; a binary file has
 * nothing else to tell them apart. Loops over the three encodings put the same rows through each
 * of them. The last two tests turn to how a file's format is recognised and how the loaded object
 * is named.
 */
#include "IoTestFiles.h"

#include <QColor>

#include <cmath>

namespace {

const char* const formats[] = {"ascii", "binary_little_endian", "binary_big_endian"};

TEST(PlyReader, ReadsCoordinatesOfEveryScalarTypeInEveryFormat)
{
    // The second eight are the sized names of the first eight, in the same order: int8 is char,
    // float64 is double.
    const char* const types[] = {"char", "uchar", "short", "ushort", "int", "uint", "float", "double",
                                 "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64"};
    TestFolder folder;
    for (const char* format : formats) {
        for (const char* type : types) {
            SCOPED_TRACE(std::string(format) + " " + type);
            PlyTestFile ply(format);
            ply.header("element vertex 2\nproperty " + QByteArray(type) + " x\nproperty " + type + " y\nproperty " + type + " z\n");
            // 127 is the largest value a signed char holds, so the same rows fit all sixteen
            // types. In the wider integers the small values also catch a wrong byte order: 1 as a
            // big-endian short would read as 256.
            ply.row({{type, 1}, {type, 2}, {type, 3}});
            ply.row({{type, 4}, {type, 5}, {type, 127}});
            const SurfelFileReadResult result = readOrFail(folder.write("types.ply", ply.bytes()));
            ASSERT_TRUE(result.object);
            const auto surfels = surfelsOf(*result.object);
            ASSERT_EQ(surfels.size(), 2u);
            EXPECT_EQ(surfels[0]->getPosition(), Vector3D(1, 2, 3));
            EXPECT_EQ(surfels[1]->getPosition(), Vector3D(4, 5, 127));
        }
    }
}

// One file with every attribute the reader knows, unknown properties between them, elements it
// must skip (with lists, before and after the faces) and faces with an extra property.
PlyTestFile fullFile(const char* format)
{
    PlyTestFile ply(format);
    // In binary a vertex row takes 52 bytes: 24 for the position, 4 for label, 12 for the normal,
    // 4 for the colour, 4 for radius and 4 for flags. A reader that forgot the unknown label would
    // take every later value from the wrong place.
    ply.header("comment made by a test\n"
               "element vertex 3\n"
               "property double x\nproperty double y\nproperty double z\n"
               "property int label\n"
               "property float nx\nproperty float ny\nproperty float nz\n"
               "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
               "property float radius\n"
               "property uint flags\n"
               "element edge 2\nproperty list uchar int vertex_pair\nproperty float weight\n"
               "element face 1\nproperty uchar kind\nproperty list uchar int vertex_indices\n"
               "element material 1\nproperty list int uchar name\n");
    const double n = 1.0 / std::sqrt(3.0);
    ply.row({{"double", 0.1}, {"double", -2.5}, {"double", 1e6}, {"int", -7}, {"float", n}, {"float", n}, {"float", n},
             {"uchar", 255}, {"uchar", 0}, {"uchar", 10}, {"uchar", 128}, {"float", 0.25}, {"uint", 4294967295.0}});
    ply.row({{"double", 1}, {"double", 0}, {"double", 0}, {"int", 1}, {"float", 0}, {"float", 0}, {"float", 1},
             {"uchar", 1}, {"uchar", 2}, {"uchar", 3}, {"uchar", 4}, {"float", 0.5}, {"uint", 16}});
    ply.row({{"double", 0}, {"double", 1}, {"double", 0}, {"int", 2}, {"float", 0}, {"float", 0}, {"float", -1},
             {"uchar", 9}, {"uchar", 8}, {"uchar", 7}, {"uchar", 6}, {"float", 2}, {"uint", 0}});
    // The two edge lists differ in length, so their binary rows take 13 and 17 bytes; they can be
    // skipped only by reading each count, not by a fixed row size.
    ply.row({{"uchar", 2}, {"int", 0}, {"int", 1}, {"float", 0.5}});
    ply.row({{"uchar", 3}, {"int", 1}, {"int", 2}, {"int", 0}, {"float", 0.5}});
    // The 9 is kind, which stands before the list; the count is the 3 after it.
    ply.row({{"uchar", 9}, {"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 2}});
    ply.row({{"int", 4}, {"uchar", 'w'}, {"uchar", 'o'}, {"uchar", 'o'}, {"uchar", 'd'}});
    return ply;
}

TEST(PlyReader, ReadsAllAttributesAndSkipsTheRestInEveryFormat)
{
    TestFolder folder;
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const SurfelFileReadResult result = readOrFail(folder.write("full.ply", fullFile(format).bytes()));
        ASSERT_TRUE(result.object);
        EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join("\n").toStdString();
        const auto s = surfelsOf(*result.object);
        ASSERT_EQ(s.size(), 3u);
        // Doubles in the file come back as the nearest float, hence 0.1f and not 0.1.
        EXPECT_EQ(s[0]->getPosition(), Vector3D(0.1f, -2.5f, 1e6f));
        const float n = float(1.0 / std::sqrt(3.0));
        EXPECT_EQ(s[0]->getNormal(), Vector3D(n, n, n));
        EXPECT_EQ(s[2]->getNormal(), Vector3D(0, 0, -1));
        EXPECT_EQ(s[0]->getDiffuseColor(), qRgba(255, 0, 10, 128));
        EXPECT_EQ(s[1]->getDiffuseColor(), qRgba(1, 2, 3, 4));
        // The zombie and thin flags are the editor's display, never read from a file.
        EXPECT_EQ(s[0]->getFlags(), 0xffffffffu & ~SurfelInterface::displayFlags);
        // The file says 16 for this vertex; 0 is expected because that bit belongs to the display
        // flags.
        EXPECT_EQ(s[1]->getFlags(), 0u);
        // Axes from the radius: that long, in the tangent plane, right-handed about the normal.
        const float radii[] = {0.25f, 0.5f, 2.0f};
        for (int i = 0; i < 3; ++i) {
            const Vector3D& one = s[std::size_t(i)]->getTangentAxisOne();
            const Vector3D& two = s[std::size_t(i)]->getTangentAxisTwo();
            EXPECT_NEAR(one.getLength(), radii[i], 1e-6f);
            EXPECT_NEAR(two.getLength(), radii[i], 1e-6f);
            EXPECT_NEAR(Vector3D::dotProduct(one, two), 0.0f, 1e-6f);
            // The cross product of two perpendicular axes of length r is r * r long, 0.0625 for
            // the first surfel, so it is normalised before the comparison. A left-handed pair
            // would give about -1.
            Vector3D cross = Vector3D::crossProduct(one, two);
            cross.normalize();
            EXPECT_GT(Vector3D::dotProduct(cross, s[std::size_t(i)]->getNormal()), 0.9999f);
        }
    }
}

TEST(PlyReader, FloatColoursAreScaledAndMissingAlphaIsOpaque)
{
    TestFolder folder;
    PlyTestFile ply("binary_little_endian");
    ply.header("element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
               "property float red\nproperty double green\nproperty float blue\n");
    // 1.0 becomes 255, 0.5 becomes 127.5 and rounds to 128, and 2.0 is clamped to 255 instead of
    // wrapping round.
    ply.row({{"float", 0}, {"float", 0}, {"float", 0}, {"float", 1.0}, {"double", 0.5}, {"float", 2.0}});
    const SurfelFileReadResult result = readOrFail(folder.write("colour.ply", ply.bytes()));
    ASSERT_TRUE(result.object);
    EXPECT_EQ(surfelsOf(*result.object)[0]->getDiffuseColor(), qRgba(255, 128, 255, 255));
}

TEST(PlyReader, FaceListsGiveAreaWeightedVertexNormals)
{
    // A tent: two faces meet at the ridge x = 0; the big face dominates the ridge's normal.
    TestFolder folder;
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        PlyTestFile ply(format);
        ply.header("element vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
                   "element face 2\nproperty list uchar uint vertex_index\n");
        ply.row({{"float", 0}, {"float", 0}, {"float", 1}});
        ply.row({{"float", 0}, {"float", 1}, {"float", 1}});
        ply.row({{"float", -1}, {"float", 0}, {"float", 0}});
        ply.row({{"float", -1}, {"float", 1}, {"float", 0}});
        ply.row({{"float", 3}, {"float", 0}, {"float", -3}});
        ply.row({{"float", 3}, {"float", 1}, {"float", -3}});
        // The quads share vertices 0 and 1 and run along that edge in opposite directions, so
        // their normals lie on the same side: (-1, 0, 1) for the first and (4, 0, 3) for the
        // second before scaling.
        ply.row({{"uchar", 4}, {"uint", 0}, {"uint", 1}, {"uint", 3}, {"uint", 2}});
        ply.row({{"uchar", 4}, {"uint", 0}, {"uint", 4}, {"uint", 5}, {"uint", 1}});
        const SurfelFileReadResult result = readOrFail(folder.write("tent.ply", ply.bytes()));
        ASSERT_TRUE(result.object);
        const auto s = surfelsOf(*result.object);
        const float r = float(1.0 / std::sqrt(2.0));
        // Vertices 2 and 4 each belong to one face only and so take that face's normal: (-1, 0, 1)
        // / sqrt(2) and (4, 0, 3) / 5.
        EXPECT_NEAR(s[2]->getNormal().x, -r, 1e-6f);
        EXPECT_NEAR(s[2]->getNormal().z, r, 1e-6f);
        EXPECT_NEAR(s[4]->getNormal().x, 0.8f, 1e-6f);
        EXPECT_NEAR(s[4]->getNormal().z, 0.6f, 1e-6f);
        // The ridge: the faces' normals weighted by their areas, sqrt(2) and 5.
        Vector3D ridge = Vector3D(-1, 0, 1) + Vector3D(4, 0, 3);
        // The sum (3, 0, 4) scales to (0.6, 0, 0.8). A plain average of the two unit normals would
        // give a dot product of about 0.84 and fail.
        ridge.normalize();
        EXPECT_NEAR(Vector3D::dotProduct(s[0]->getNormal(), ridge), 1.0f, 1e-6f);
    }
}

TEST(PlyReader, UnknownHeaderLinesAreSkippedWithAWarning)
{
    TestFolder folder;
    const QString path = folder.write("odd.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                                                 "property float y\nproperty float z\nvendor_tag 42\nend_header\n1 2 3\n");
    const SurfelFileReadResult result = readOrFail(path);
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_EQ(result.warnings[0], "odd.ply: line 7: unknown header line skipped: 'vendor_tag 42'");
}

TEST(SurfelFileReader, PicksTheFormatByExtensionOrByContents)
{
    TestFolder folder;
    const QByteArray ply = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                           "property float z\nend_header\n1 2 3\n";
    const QByteArray off = "# mesh\nOFF\n1 0 0\n1 2 3\n";
    // In turn: an extension in capitals; PLY text under .dat; OFF text under .txt, with a comment
    // line before its keyword; and rows of plain numbers, which have no keyword, so that the
    // extension has to tell.
    for (const auto& [name, contents] : {std::pair{"UPPER.PLY", ply}, std::pair{"model.dat", ply}, std::pair{"mesh.txt", off},
                                         std::pair{"points.XYZN", QByteArray("1 2 3 0 0 1\n")}}) {
        SCOPED_TRACE(name);
        const SurfelFileReadResult result = readOrFail(folder.write(name, contents));
        ASSERT_TRUE(result.object);
        EXPECT_EQ(surfelsOf(*result.object)[0]->getPosition(), Vector3D(1, 2, 3));
    }
}

TEST(SurfelFileReader, NamesTheObjectAfterTheFileAndLeavesItUnmodified)
{
    TestFolder folder;
    const QString path = folder.write("scan.part2.xyz", "0 0 0\n1 0 0\n0 1 0\n");
    const SurfelFileReadResult result = readOrFail(path);
    ASSERT_TRUE(result.object);
    // Only the last suffix goes; the dot inside the name stays.
    EXPECT_EQ(result.object->getName(), "scan.part2");
    EXPECT_EQ(result.object->getFileName(), QFileInfo(path).absoluteFilePath());
    EXPECT_FALSE(result.object->isModified());
    EXPECT_EQ(result.object->getObjectTransformation(), MyDataTypes::TransformationMatrix16f());
}

} // namespace
