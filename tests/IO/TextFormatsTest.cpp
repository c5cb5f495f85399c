/*
 * Feeds short XYZ, OFF and OBJ texts and one large generated XYZ text to the surfel file reader
 * and checks the surfels that come out. A test writes its text into a TestFolder, reads it back
 * through readOrFail and looks surfels up by index, so it relies on them keeping the order of the
 * points in the file. The one faulty file goes to SurfelFileReader::read directly, because there
 * the error text is the result wanted.
 */
#include "IoTestFiles.h"

namespace {

TEST(XyzReader, ReadsPointsWithAndWithoutNormals)
{
    TestFolder folder;
    const SurfelFileReadResult plain = readOrFail(folder.write("plain.xyz", "# scanned\n\n1 2 3\n+4.5 -5e-1 6E2\r\n7 8 9 # last\n"));
    ASSERT_TRUE(plain.object);
    const auto p = surfelsOf(*plain.object);
    ASSERT_EQ(p.size(), 3u);
    // The comment and the blank line yield no surfel, so index 1 is the row with a plus sign, both
    // exponent forms and a CR before the newline.
    EXPECT_EQ(p[1]->getPosition(), Vector3D(4.5f, -0.5f, 600.0f));
    EXPECT_EQ(p[2]->getPosition(), Vector3D(7, 8, 9));

    // The second row carries a seventh number, 99, which must neither fail the read nor disturb
    // the normal.
    const SurfelFileReadResult withNormals = readOrFail(folder.write("n.pwn", "0 0 0 0 0 -1\n1 0 0 0 0 -1 99\n0 1 0 0 0 -1\n"));
    ASSERT_TRUE(withNormals.object);
    for (const SurfelInterface* s : surfelsOf(*withNormals.object))
        EXPECT_EQ(s->getNormal(), Vector3D(0, 0, -1));
}

TEST(XyzReader, ManySlicesJoinInFileOrderAndFaultsGiveTheRightLine)
{
    // Big enough to be parsed in several slices at once.
    QByteArray text;
    const int n = 60000;
    for (int i = 0; i < n; ++i)
        text += QByteArray::number(i) + " " + QByteArray::number(i % 7) + " 0.5 0 0 1\n";
    TestFolder folder;
    const SurfelFileReadResult result = readOrFail(folder.write("big.xyz", text));
    ASSERT_TRUE(result.object);
    const auto s = surfelsOf(*result.object);
    ASSERT_EQ(s.size(), std::size_t(n));
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(s[std::size_t(i)]->getPosition(), Vector3D(float(i), float(i % 7), 0.5f));

    QByteArray broken = text;
    const int badLine = 51234;
    const qsizetype at = broken.indexOf("\n" + QByteArray::number(badLine - 1) + " ");
    broken.insert(at + 1, "1 2\n");
    const SurfelFileReadResult bad = SurfelFileReader::read(folder.write("bad.xyz", broken));
    EXPECT_EQ(bad.error, QString("bad.xyz: line %1: expected 6 numbers, found 2").arg(badLine));
}

TEST(OffReader, ReadsColouredMeshesWithCommentsAndFaceNormals)
{
    TestFolder folder;
    // Colours come as integers up to 255 or as fractions of 1, with or without alpha: 0.5 becomes
    // 128, and a missing alpha 255. The numbers after the first face's three indices are its
    // colour and must not be read as vertices.
    const QByteArray off = "# a comment\nCOFF\n4 2 0\n"
                           "0 0 0 255 0 0 255\n"
                           "1 0 0 0 255 0 # green\n"
                           "1 1 0 0.0 0.0 1.0 0.5\n"
                           "0 1 0 0.5 0.5 0.5\n"
                           "\n3 0 1 2 0.9 0 0\n3 0 2 3\n";
    const SurfelFileReadResult result = readOrFail(folder.write("square.off", off));
    ASSERT_TRUE(result.object);
    const auto s = surfelsOf(*result.object);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0]->getDiffuseColor(), qRgba(255, 0, 0, 255));
    EXPECT_EQ(s[1]->getDiffuseColor(), qRgba(0, 255, 0, 255));
    EXPECT_EQ(s[2]->getDiffuseColor(), qRgba(0, 0, 255, 128));
    EXPECT_EQ(s[3]->getDiffuseColor(), qRgba(128, 128, 128, 255));
    for (const SurfelInterface* surfel : s)
        EXPECT_EQ(surfel->getNormal(), Vector3D(0, 0, 1));

    const SurfelFileReadResult noff = readOrFail(folder.write("n.off", "NOFF\n2 0 0\n0 0 0 1 0 0\n1 0 0 0 1 0\n"));
    ASSERT_TRUE(noff.object);
    EXPECT_EQ(surfelsOf(*noff.object)[1]->getNormal(), Vector3D(0, 1, 0));
}

TEST(ObjReader, TakesNormalsFromFacePairsOrByIndex)
{
    TestFolder folder;
    // The last corner, -1, counts back from the newest vertex and so means vertex 3. Vertex 1
    // takes the second normal, the other two the first.
    const QByteArray paired = "o thing\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                              "vn 0 0 -1\nvn 0 1 0\n"
                              "f 1//2 2/1/1 -1//1\n";
    const SurfelFileReadResult a = readOrFail(folder.write("paired.obj", paired));
    ASSERT_TRUE(a.object);
    const auto s = surfelsOf(*a.object);
    EXPECT_EQ(s[0]->getNormal(), Vector3D(0, 1, 0));
    EXPECT_EQ(s[1]->getNormal(), Vector3D(0, 0, -1));
    EXPECT_EQ(s[2]->getNormal(), Vector3D(0, 0, -1));

    // Without faces, the k-th vn belongs to the k-th v. The three extra numbers on a v line are
    // its colour, from 0 to 1.
    const SurfelFileReadResult b = readOrFail(folder.write("indexed.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nvn 1 0 0\nvn 0 1 0\n"));
    ASSERT_TRUE(b.object);
    const auto t = surfelsOf(*b.object);
    EXPECT_EQ(t[1]->getNormal(), Vector3D(0, 1, 0));
    EXPECT_EQ(t[0]->getDiffuseColor(), qRgb(255, 0, 0));

    // There are no vn lines, so the normal follows from the winding: 4 3 2 1 runs clockwise seen
    // from +z, which gives -z.
    const SurfelFileReadResult c = readOrFail(folder.write("faces.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 4 3 2 1\n"));
    ASSERT_TRUE(c.object);
    for (const SurfelInterface* surfel : surfelsOf(*c.object))
        EXPECT_EQ(surfel->getNormal(), Vector3D(0, 0, -1));
}

} // namespace
