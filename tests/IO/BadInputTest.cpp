#include "IoTestFiles.h"

#include <sys/stat.h>

namespace {

QByteArray binaryPly(int nOfVertices, int bytesOfData)
{
    PlyTestFile ply("binary_little_endian");
    ply.header("element vertex " + QByteArray::number(nOfVertices) + "\nproperty float x\nproperty float y\nproperty float z\n");
    QByteArray bytes = ply.bytes();
    bytes.append(QByteArray(bytesOfData, '\0'));
    return bytes;
}

const QByteArray xyzHeader = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n";

struct BadFile
{
    const char* name;
    QByteArray contents;
    std::string error; // the whole message, file name included
};

TEST(BadInput, EachFaultNamesTheFileAndWhereAndLoadsNothing)
{
    PlyTestFile faceTruncated("binary_big_endian");
    faceTruncated.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                         "element face 1\nproperty list uchar int vertex_indices\n");
    for (int i = 0; i < 3; ++i)
        faceTruncated.row({{"float", 0}, {"float", 0}, {"float", 0}});
    faceTruncated.row({{"uchar", 3}, {"int", 0}, {"int", 1}});
    const std::size_t faceAt = faceTruncated.headerSize() + 36;

    PlyTestFile faceOutOfRange("binary_little_endian");
    faceOutOfRange.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                          "element face 1\nproperty list uchar int vertex_indices\n");
    for (int i = 0; i < 3; ++i)
        faceOutOfRange.row({{"float", 0}, {"float", 0}, {"float", 0}});
    faceOutOfRange.row({{"uchar", 3}, {"int", 0}, {"int", 3}, {"int", 1}});

    // Long face lists leave too little for the vertices after them, which the header cannot tell.
    PlyTestFile facesFirst("binary_little_endian");
    facesFirst.header("element face 1\nproperty list uchar int vertex_indices\n"
                      "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n");
    facesFirst.row({{"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 1}});
    facesFirst.row({{"float", 0}, {"float", 0}, {"float", 0}});

    const BadFile table[] = {
        {"faces_first.ply", facesFirst.bytes(),
         QString("faces_first.ply: byte %1: the data ends inside vertex 2 of 2").arg(facesFirst.headerSize() + 13 + 12).toStdString()},
        {"empty.ply", "", "empty.ply: the file is empty"},
        {"truncated.ply", binaryPly(3, 30),
         "truncated.ply: the header's counts (vertex 3) need at least 36 bytes, but only 30 bytes follow the header"},
        {"huge.ply", binaryPly(2000000000, 12),
         "huge.ply: the header's counts (vertex 2000000000) need at least 24000000000 bytes, but only 12 bytes follow the header"},
        {"huge_ascii.ply", "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\nproperty float z\nend_header\n1 2 3\n",
         "huge_ascii.ply: the header's counts (vertex 2000000000) need at least 6000000000 bytes, but only 6 bytes follow the header"},
        {"face_truncated.ply", faceTruncated.bytes(),
         QString("face_truncated.ply: byte %1: the data ends inside face 1 of 1").arg(faceAt + 1).toStdString()},
        {"face_range.ply", faceOutOfRange.bytes(),
         QString("face_range.ply: byte %1: face 1 refers to vertex 3, but there are 3 vertices").arg(faceOutOfRange.headerSize() + 36 + 5).toStdString()},
        {"format.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n", "format.ply: line 2: unknown format 'binary_middle_endian'"},
        {"type.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n1\n", "type.ply: line 4: unknown property type 'quad'"},
        {"no_end.ply", "ply\nformat ascii 1.0\nelement vertex 1\n", "no_end.ply: the header has no end_header line"},
        {"no_z.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n1 2\n",
         "no_z.ply: the vertex element has no property 'z'"},
        {"word.ply", xyzHeader + "end_header\n1 2 3\n1 abc 3\n", "word.ply: line 9: 'abc' is not a number"},
        {"short_row.ply", xyzHeader + "end_header\n1 2 3\n1 2\n", "short_row.ply: line 9: expected 3 numbers, found 2"},
        {"long_row.ply", xyzHeader + "end_header\n1 2 3 4\n1 2 3\n", "long_row.ply: line 8: expected 3 numbers, found 4"},
        {"few_rows.ply", xyzHeader + "end_header\n1 2 3\n", "few_rows.ply: the file ends after 1 of 2 vertex rows"},
        {"face.ply", xyzHeader + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n3 0 1 2\n",
         "face.ply: line 12: face 1 refers to vertex 2, but there are 2 vertices"},
        {"few.xyz", "1 2 3\n4 5 6\n7 8\n", "few.xyz: line 3: expected 3 numbers, found 2"},
        {"first.xyz", "# header\n1 2\n", "first.xyz: line 2: expected 3 numbers, found 2"},
        {"word.xyz", "1 2 3\n4 5 6\n7 8 x9\n", "word.xyz: line 3: 'x9' is not a number"},
        {"comments.xyz", "# nothing\n\n", "comments.xyz: the file holds no points"},
        {"nan.xyz", "nan 0 0\n0 inf 0\n", "nan.xyz: all 2 points have NaN or infinite coordinates"},
        {"counts.off", "OFF\n100000000 1 0\n0 0 0\n", "counts.off: line 2: the counts announce 100000000 vertices and 1 faces, but only 6 bytes follow"},
        {"word.off", "OFF\n2 0 0\n0 0 0\n0 zero 0\n", "word.off: line 4: 'zero' is not a number"},
        {"vertex.off", "OFF\n2 0 0\n0 0 0\n0 0\n", "vertex.off: line 4: expected 3 numbers, found 2"},
        {"face.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", "face.off: line 6: face 1 refers to vertex 7, but there are 3 vertices"},
        {"short_face.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "short_face.off: line 6: expected 4 numbers, found 3"},
        {"variant.off", "4OFF\n1 0 0\n0 0 0 0\n", "variant.off: line 1: the OFF variant '4OFF' is not supported"},
        {"not.off", "PLY\n", "not.off: line 1: not an OFF file: expected 'OFF', found 'PLY'"},
        {"face.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "face.obj: line 3: the face refers to vertex 3, but 2 vertices precede it"},
        {"word.obj", "v 0 0 0\nv 1 zero 0\n", "word.obj: line 2: 'zero' is not a number"},
        {"short.obj", "v 0 0\n", "short.obj: line 1: expected 3 numbers, found 2"},
        {"unknown.dat", "hello\n", "unknown.dat: unknown file format (expected PLY, OFF, XYZ, XYZN, PWN or OBJ)"},
    };
    TestFolder folder;
    for (const BadFile& bad : table) {
        SCOPED_TRACE(bad.name);
        const SurfelFileReadResult result = SurfelFileReader::read(folder.write(bad.name, bad.contents));
        EXPECT_EQ(result.error.toStdString(), bad.error);
        EXPECT_FALSE(result.object);
    }
}

TEST(BadInput, PathsThatAreNoReadableFile)
{
    TestFolder folder;
    QDir(folder.folder()).mkdir("models.ply");
    EXPECT_EQ(SurfelFileReader::read(folder.path("models.ply")).error, "models.ply: is a folder, not a file");
    EXPECT_EQ(SurfelFileReader::read(folder.path("gone.ply")).error, "gone.ply: no such file");

    const QString locked = folder.write("locked.xyz", "1 2 3\n");
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder.folder()).constData(), 0755), 0);
    const std::string error = runWithoutRoot([&] {
        const SurfelFileReadResult result = SurfelFileReader::read(locked);
        return result.error.toStdString() + (result.object ? " (loaded)" : "");
    });
    EXPECT_EQ(error, "locked.xyz: cannot open: Permission denied");
}

TEST(BadInput, NonFinitePointsAreSkippedWithAWarning)
{
    TestFolder folder;
    PlyTestFile ply("binary_little_endian");
    ply.header("element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
               "element face 2\nproperty list uchar int vertex_indices\n");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ply.row({{"double", 0}, {"double", 0}, {"double", 0}});
    ply.row({{"double", nan}, {"double", 0}, {"double", 0}});
    ply.row({{"double", 1}, {"double", 0}, {"double", 0}});
    ply.row({{"double", 0}, {"double", 1}, {"double", 0}});
    ply.row({{"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 2}});
    ply.row({{"uchar", 3}, {"int", 0}, {"int", 2}, {"int", 3}});
    const SurfelFileReadResult result = readOrFail(folder.write("holes.ply", ply.bytes()));
    ASSERT_TRUE(result.object);
    EXPECT_EQ(result.warnings, QStringList{"holes.ply: 1 point with NaN or infinite coordinates skipped (the first is point 2)"});
    const auto s = surfelsOf(*result.object);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1]->getPosition(), Vector3D(1, 0, 0));
    // The face through the dropped point is gone; the other still gives the normals.
    for (const SurfelInterface* surfel : s)
        EXPECT_EQ(surfel->getNormal(), Vector3D(0, 0, 1));

    const SurfelFileReadResult text = readOrFail(folder.write("inf.xyz", "0 0 0\n1 -inf 0\n1 0 0\n0 1 0\n"));
    EXPECT_EQ(text.warnings.size(), 1);
    ASSERT_TRUE(text.object);
    EXPECT_EQ(text.object->getSurfelCollection()->getNofSurfels(), 3u);
}

} // namespace
