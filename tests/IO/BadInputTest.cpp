/*
 * Feeds SurfelFileReader::read malformed files, unreadable paths, a load too large for memory and
 * partly unusable values, and pins the exact text of the error or warnings that come back. Small
 * builders produce the bytes, a TestFolder writes them and returns the path, and the reader then
 * opens that path. A fault that stops the load must give a message starting with the file name and
 * a null object, while a fault that can be repaired gives an object plus warnings. The permission
 * and memory cases run through runWithoutRoot and inChildProcess and hand their outcome back as
 * one string.
 */
#include "IoTestFiles.h"

#include "FilePath.h"

#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The announced count and the data size are independent, so that they can contradict each other:
// binaryPly(3, 30) announces 3 vertices of 12 bytes, 36 in all, but supplies 30.
QByteArray binaryPly(int nOfVertices, int bytesOfData)
{
    PlyTestFile ply("binary_little_endian");
    ply.header("element vertex " + QByteArray::number(nOfVertices) + "\nproperty float x\nproperty float y\nproperty float z\n");
    QByteArray bytes = ply.bytes();
    // Zero bytes are valid floats, which leaves the length as the one thing wrong with the data.
    bytes.append(QByteArray(bytesOfData, '\0'));
    return bytes;
}

// A PCD header of x y z floats, up to the DATA line.
QByteArray pcdHeader(const QByteArray& points, const char* data = "ascii")
{
    return "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH " + points + "\nHEIGHT 1\nPOINTS " + points +
           "\nDATA " + data + "\n";
}

// A LAS file of two points, then changed at one byte offset of its header.
template <class T>
QByteArray lasWith(int versionMinor, std::size_t at, T value)
{
    // Point format 6 goes with minor version 4 and format 2 with the earlier ones. The expected
    // messages depend on this: format 2 takes 26 bytes a point, so two points are 52 bytes, and
    // format 6 takes 30, so two are 60.
    LasTestFile las(versionMinor, versionMinor >= 4 ? 6 : 2);
    las.add({1, 2, 3});
    las.add({4, 5, 6});
    QByteArray bytes = las.bytes();
    // Callers spell out T because it sets how many bytes are overwritten: a plain 5 would be an
    // int and spill over the neighbouring fields of a one-byte version number.
    LasTestFile::put<T>(bytes, at, value);
    return bytes;
}

const QByteArray xyzHeader = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n";

// One row of the table: what to write, under which name, and the message that reading it must
// give.
struct BadFile
{
    // The extension matters as well as the contents: the text "PLY" in not.off is reported as a
    // bad OFF file, and unknown.dat as an unknown format.
    const char* name;
    // Contents with embedded NUL bytes need the QByteArray constructor that takes a length, since
    // a plain literal would end at the first NUL.
    QByteArray contents;
    std::string error; // the whole message, file name included
};

// Compares whole messages, so a changed word, byte offset or line number fails here. Faults
// located in binary data are given by byte from the start of the file, those in text by line
// counted from 1. Cases whose offset depends on the length of a generated header compute it from
// headerSize() or size() instead of fixing a number.
TEST(BadInput, EachFaultNamesTheFileAndWhereAndLoadsNothing)
{
    // The face promises three indices and brings two. The header alone cannot reveal this, because
    // a list needs no more than its count byte to be present, so the fault has to be found while
    // the face is read.
    PlyTestFile faceTruncated("binary_big_endian");
    faceTruncated.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                         "element face 1\nproperty list uchar int vertex_indices\n");
    for (int i = 0; i < 3; ++i)
        faceTruncated.row({{"float", 0}, {"float", 0}, {"float", 0}});
    faceTruncated.row({{"uchar", 3}, {"int", 0}, {"int", 1}});
    // Three vertices of 12 bytes precede the face. The message points one byte further, past the
    // count, where the indices begin: 8 bytes are left there and three ints need 12.
    const std::size_t faceAt = faceTruncated.headerSize() + 36;

    PlyTestFile faceOutOfRange("binary_little_endian");
    faceOutOfRange.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                          "element face 1\nproperty list uchar int vertex_indices\n");
    for (int i = 0; i < 3; ++i)
        faceOutOfRange.row({{"float", 0}, {"float", 0}, {"float", 0}});
    // Index 3 is the smallest that is out of range for three vertices. It is the second index, so
    // its offset within the face is 1 count byte plus 4 bytes of the first index, the 5 added in
    // the expected message.
    faceOutOfRange.row({{"uchar", 3}, {"int", 0}, {"int", 3}, {"int", 1}});

    // Long face lists leave too little for the vertices after them, which the header cannot tell.
    PlyTestFile facesFirst("binary_little_endian");
    facesFirst.header("element face 1\nproperty list uchar int vertex_indices\n"
                      "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n");
    // The face takes 13 bytes and the single vertex 12, 25 in all. That is just what the header's
    // counts need at least, 1 byte for an empty list and 24 for two vertices, so the file passes
    // the early check and fails at vertex 2, at byte 25 of the data.
    facesFirst.row({{"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 1}});
    facesFirst.row({{"float", 0}, {"float", 0}, {"float", 0}});

    // The literal is split after \x07 because "be" are hexadecimal digits and would otherwise
    // become part of the escape. The control character in the element's name must come out escaped
    // in the message. The data added in the table is 12 bytes of vertex and a count of 5 with no
    // entries after it, hence the offset of 13.
    const QByteArray bell = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                            "property float z\nelement \x07" "bell 1\nproperty list uchar int junk\nend_header\n";

    // Counts are checked against the bytes present before the data is read, so the huge cases need
    // no huge files. Binary needs are exact: 2000000000 vertices of 12 bytes are 24000000000. Text
    // needs are lower bounds: the ascii PLY case counts 3 bytes a vertex, while the ascii PCD case
    // counts two bytes for each of 3 values, less one because the last separator may be absent,
    // which gives 23999999999.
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
        {"unknown.dat", "hello\n", "unknown.dat: unknown file format (expected PLY, OFF, XYZ, XYZN, PWN, OBJ, PCD or LAS)"},
        {"empty_data.pcd", pcdHeader("2", "binary"), "empty_data.pcd: byte 97: POINTS 2 of 12 bytes each need 24 bytes of data, but only 0 bytes follow the header"},
        {"huge.pcd", pcdHeader("4000000000", "binary") + QByteArray(12, '\0'),
         "huge.pcd: byte 115: POINTS 4000000000 of 12 bytes each need 48000000000 bytes of data, but only 12 bytes follow the header"},
        {"huge_ascii.pcd", pcdHeader("4000000000") + "1 2 3\n",
         "huge_ascii.pcd: line 10: POINTS 4000000000 of 3 values each need at least 23999999999 bytes, but only 6 bytes follow the header"},
        {"few.pcd", pcdHeader("3") + "1 2 3\n4 5 6\n# 7 8 9 was here\n", "few.pcd: the file ends after 2 of 3 points"},
        {"short_line.pcd", pcdHeader("2") + "1 2 3\n4 5     \n", "short_line.pcd: line 11: expected 3 values, found 2"},
        {"word.pcd", pcdHeader("2") + "1 2 3\n4 five 6\n", "word.pcd: line 11: 'five' is not a number"},
        {"compressed.pcd", pcdHeader("1", "binary_compressed") + QByteArray(20, '\0'),
         "compressed.pcd: line 9: binary_compressed PCD data is not supported (save it as binary or ascii)"},
        {"no_data.pcd", "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nPOINTS 1\n",
         "no_data.pcd: the header has no DATA line"},
        {"sizes.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4\nTYPE F F F\nPOINTS 1\nDATA ascii\n1 2 3\n",
         "sizes.pcd: line 6: SIZE gives 2 entries for 3 fields"},
        {"type.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 3\nTYPE F F F\nPOINTS 1\nDATA ascii\n1 2 3\n",
         "type.pcd: line 6: field 'z' has TYPE F and SIZE 3, which is no PCD value type"},
        {"type_q.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F Q\nPOINTS 1\nDATA ascii\n1 2 3\n",
         "type_q.pcd: line 6: field 'z' has TYPE Q and SIZE 4, which is no PCD value type"},
        {"count.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 0\nPOINTS 1\nDATA ascii\n1 2 3\n",
         "count.pcd: line 7: field 'z' has COUNT 0"},
        {"wide.pcd", "VERSION 0.7\nFIELDS x y z d\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 9223372036854775807\nPOINTS 1\nDATA binary\n",
         "wide.pcd: line 7: the fields add up to more than 65536 values a point"},
        {"points.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 3\nHEIGHT 2\nPOINTS 5\nDATA ascii\n",
         "points.pcd: line 8: POINTS 5 is not WIDTH 3 times HEIGHT 2"},
        {"no_z.pcd", "VERSION 0.7\nFIELDS x y rgb\nSIZE 4 4 4\nTYPE F F F\nPOINTS 1\nDATA ascii\n1 2 3\n",
         "no_z.pcd: the header has no field 'z'"},
        {"keyword.pcd", "VERSION 0.7\nFIELDS x y z\nSPEED 4\n", "keyword.pcd: line 3: unknown header line 'SPEED'"},
        {"short.las", QByteArray("LASF\x00\x00", 6), "short.las: the file ends at byte 6, inside the LAS header of at least 227 bytes"},
        {"signature.las", "LASX" + QByteArray(300, '\0'), "signature.las: not a LAS file: it does not start with \"LASF\""},
        {"version.las", lasWith<std::uint8_t>(2, 25, 5), "version.las: byte 24: LAS version 1.5 is not supported (1.0 to 1.4 are)"},
        {"header_size.las", lasWith<std::uint16_t>(2, 94, 100), "header_size.las: byte 94: the header size 100 is less than the 227 bytes of a LAS header"},
        {"header_14.las", lasWith<std::uint16_t>(4, 94, 227), "header_14.las: byte 94: a LAS 1.4 header takes 375 bytes, but this one says 227"},
        {"offset.las", lasWith<std::uint32_t>(2, 96, 100000), "offset.las: byte 96: the offset to point data, 100000, lies past the end of the file (333 bytes)"},
        {"offset_inside.las", lasWith<std::uint32_t>(2, 96, 100), "offset_inside.las: byte 96: the offset to point data, 100, lies inside the 227-byte header"},
        {"format.las", lasWith<std::uint8_t>(2, 104, 11), "format.las: byte 104: point data record format 11 is not supported (0 to 10 are)"},
        {"laz_bits.las", lasWith<std::uint8_t>(2, 104, 0x82),
         "laz_bits.las: byte 104: the points are compressed (LAZ, point format 130): LAZ is compressed LAS and not supported; "
         "decompress it to LAS first"},
        {"record.las", lasWith<std::uint16_t>(2, 105, 20), "record.las: byte 105: records of 20 bytes are too short for point format 2, which takes 26"},
        {"count.las", lasWith<std::uint32_t>(2, 107, 3), "count.las: byte 281: the header's 3 points of 26 bytes need 78 bytes, but only 52 bytes follow"},
        {"huge.las", lasWith<std::uint64_t>(4, 247, 1ull << 40),
         "huge.las: byte 429: the header's 1099511627776 points of 30 bytes need 32985348833280 bytes, but only 60 bytes follow"},
        {"scale.las", lasWith<double>(2, 139, std::numeric_limits<double>::infinity()),
         "scale.las: byte 139: the y scale factor inf is not a finite number other than 0"},
        {"zero_scale.las", lasWith<double>(2, 147, 0.0), "zero_scale.las: byte 147: the z scale factor 0 is not a finite number other than 0"},
        {"offset_nan.las", lasWith<double>(2, 155, std::numeric_limits<double>::quiet_NaN()),
         "offset_nan.las: byte 155: the x offset nan is not a finite number"},
        {"points.laz", LasTestFile(2, 0).bytes(), "points.laz: LAZ is compressed LAS, which is not supported; decompress it to LAS first"},
        // Bytes that would cut a message short or garble a terminal show escaped.
        {"nul.xyz", QByteArray("1 2 3\n4 \0x 6\n", 13), "nul.xyz: line 2: '\\x00x' is not a number"},
        {"bytes.ply", "ply\nformat \xff\x1b[2J 1.0\nend_header\n", "bytes.ply: line 2: unknown format '\\xFF\\x1B[2J'"},
        {"element.ply", bell + "123456789012\x05",
         QString("element.ply: byte %1: the data ends inside \\x07bell 1 of 1").arg(bell.size() + 13).toStdString()},
    };
    TestFolder folder;
    for (const BadFile& bad : table) {
        // Puts the file name into any failure below, since the rows share the same expectations.
        SCOPED_TRACE(bad.name);
        const SurfelFileReadResult result = SurfelFileReader::read(folder.write(bad.name, bad.contents));
        // The expected text holds the bare file name and not the folder, which differs from run to
        // run.
        EXPECT_EQ(result.error.toStdString(), bad.error);
        // A fault late in the data must not leave a partly filled object behind: few_rows.ply has
        // one good vertex and still yields none.
        EXPECT_FALSE(result.object);
    }
}

// Covers paths that fail because of what they name and not because of their contents. The reader
// has to tell apart folders, pipes, devices, broken link chains and names the system refuses, and
// must do so without blocking on a pipe or reading a device that has no end.
TEST(BadInput, PathsThatAreNoReadableFile)
{
    TestFolder folder;
    QDir(folder.folder()).mkdir("models.ply");
    // The POSIX calls below take bytes, so the folder is encoded once and each name appended to
    // it. Names that are not valid UTF-8 can then be built directly.
    const QByteArray base = QFile::encodeName(folder.folder()) + "/";
    ASSERT_EQ(mkfifo(base + "pipe.xyz", 0644), 0);
    // The two links point at each other, so resolving either one goes round until the system gives
    // up. Their targets are relative and are looked up in the links' own folder.
    ASSERT_EQ(symlink("loop_b.ply", base + "loop_a.ply"), 0);
    ASSERT_EQ(symlink("loop_a.ply", base + "loop_b.ply"), 0);
    // Serves three purposes: a target for link.xyz, a path component that is not a directory for
    // file.xyz/inside.xyz, and contents that load when reached properly.
    folder.write("file.xyz", "1 2 3\n");
    // Exists so that a path cut at its NUL would find a real file: without it, a reader that lost
    // the rest of the name would still fail, and the case would prove less.
    folder.write("a", "1 2 3\n");
    ASSERT_EQ(symlink("file.xyz", base + "link.xyz"), 0);
    // Larger than any memory, and sparse: it takes no room on the disk.
    const bool sparse = QFile(folder.write("huge.xyz", "1 2 3\n")).resize(qint64(1) << 42);

    // Where the file system refuses a file of 4 TiB, resize returns false and the huge.xyz row
    // turns into a relative path to a file that is not expected to exist. The row then still has a
    // definite message to match. The name of 300 letters exceeds the usual limit of 255 bytes for
    // one path component.
    const struct
    {
        QString path;
        std::string error;
    } cases[] = {
        {folder.path("models.ply"), "models.ply: is a folder, not a file"},
        {folder.path("gone.ply"), "gone.ply: no such file"},
        // A FIFO would block the load until someone writes to it; devices never end.
        {folder.path("pipe.xyz"), "pipe.xyz: is a FIFO (named pipe), not a regular file"},
        {"/dev/zero", "zero: is a character device, not a regular file"},
        {"/dev/urandom", "urandom: is a character device, not a regular file"},
        {folder.path("loop_a.ply"), "loop_a.ply: cannot open: Too many levels of symbolic links"},
        {folder.path(QString(300, 'n') + ".xyz"), QString(300, 'n').toStdString() + ".xyz: cannot open: File name too long"},
        {folder.path("file.xyz/inside.xyz"), "inside.xyz: cannot open: Not a directory"},
        {sparse ? folder.path("huge.xyz") : QString("huge.xyz"), sparse ? "huge.xyz: not enough memory to load it" : "huge.xyz: no such file"},
        // The system would stop at the NUL and open "a".
        {folder.path(QString("a") + QChar(0) + "b.xyz"), "a\\x00b.xyz: cannot open: a file name cannot hold a NUL byte"},
        // Names that are not UTF-8 reach the message escaped.
        {folder.path(FilePath::decode("caf\xe9\x01.xyz")), "caf\\xE9\\x01.xyz: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const SurfelFileReadResult result = SurfelFileReader::read(c.path);
        EXPECT_EQ(result.error.toStdString(), c.error);
        EXPECT_FALSE(result.object);
    }
    // The counterpart to the loop above: links as such are accepted, and the checks on the file
    // type apply to what the link leads to.
    EXPECT_TRUE(readOrFail(folder.path("link.xyz")).object) << "a link to a file is followed";

    // The byte \xe9 followed by a dot is not valid UTF-8, so the file is created with its raw name
    // through the C library.
    std::FILE* latin1 = std::fopen(base + "caf\xe9.xyz", "w");
    ASSERT_TRUE(latin1);
    std::fputs("0 0 0\n1 0 0\n0 1 0\n", latin1);
    std::fclose(latin1);
    // The name makes a round trip: decode turns the raw bytes into a QString, the reader has to
    // open the same bytes again, and encode must return them unchanged from the object's name,
    // which drops the extension.
    const SurfelFileReadResult named = readOrFail(folder.path(FilePath::decode("caf\xe9.xyz")));
    ASSERT_TRUE(named.object) << "a name that is not UTF-8 still names its file";
    EXPECT_EQ(FilePath::encode(named.object->getName()), "caf\xe9");
    ::unlink(base + "caf\xe9.xyz"); // QTemporaryDir could not name it to remove it

    const QString locked = folder.write("locked.xyz", "1 2 3\n");
    // Mode 0 takes away every permission, yet root may read such a file anyway, which is why the
    // read below runs without root.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    // A temporary folder is normally open to its owner alone. Others need to be able to enter it,
    // or the denial would come from the folder and say nothing about the file.
    ASSERT_EQ(chmod(QFile::encodeName(folder.folder()).constData(), 0755), 0);
    const std::string error = runWithoutRoot([&] {
        const SurfelFileReadResult result = SurfelFileReader::read(locked);
        // The suffix makes an unexpected success visible, since an empty error alone would not
        // show whether an object came back.
        return result.error.toStdString() + (result.object ? " (loaded)" : "");
    });
    EXPECT_EQ(error, "locked.xyz: cannot open: Permission denied");
}

// The file fits in memory, the surfels it announces would not: refused before they are taken,
// with a message instead of the system ending the editor. A limit on the address space stands in
// for a smaller machine (the sanitizer's shadow memory cannot live with one).
TEST(BadInput, LoadsThatWouldExhaustMemoryAreRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    TestFolder folder;
    // Three one-byte coordinates keep the file at about 24 MB, while each point still becomes a
    // full surfel in memory.
    const int nOfVertices = 8000000;
    const QString path = folder.write("many.ply", "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(nOfVertices)
                                                      + "\nproperty uchar x\nproperty uchar y\nproperty uchar z\nend_header\n");
    QFile file(path);
    // Growing the file fills it with zeros, exactly 3 bytes for each announced vertex. The counts
    // and the size agree, so memory is the remaining reason to refuse the load.
    ASSERT_TRUE(file.resize(file.size() + 3 * nOfVertices));
    // The limit applies to a whole process, so it is set in a child and cannot starve the tests
    // that follow.
    const std::string error = inChildProcess([&] {
        std::size_t pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        // The first number in statm is the size of the address space in pages, the same quantity
        // that RLIMIT_AS restricts.
        if (!statm || std::fscanf(statm, "%zu", &pages) != 1)
            return std::string("no /proc/self/statm");
        std::fclose(statm);
        // Leaves 1 GiB above what the process already occupies, about 134 bytes for each of the
        // 8000000 points. If a load ever needed less than that, it would succeed and this test
        // would fail; the number of vertices would then have to grow.
        const rlimit limit{pages * std::size_t(sysconf(_SC_PAGESIZE)) + (std::size_t(1) << 30), RLIM_INFINITY};
        // A failed preparation returns its own text, so the comparison at the end shows that the
        // limit was not set and does not blame the reader.
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return std::string("setrlimit failed");
        const SurfelFileReadResult result = SurfelFileReader::read(path);
        return result.error.toStdString() + (result.object ? " (loaded)" : "");
    });
    EXPECT_EQ(error, "many.ply: not enough memory to load it");
#endif
}

// Normals and splat sizes from a file reach the model only when they make sense; the rest are
// estimated like missing ones and the warning counts them.
TEST(BadInput, UnusableNormalsAndSplatsAreReplacedAndCounted)
{
    using Surfels = std::vector<const SurfelInterface*>;
    // Each of the five rows holds a position and two axes, nine numbers. The first four are
    // unusable for different reasons: an infinite axis, two parallel axes that span no area, an
    // axis of 1e6 on a model about one unit wide, and two zero axes. The fifth is usable and must
    // survive untouched, so the warning counts 4.
    const QByteArray axesHeader = "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
                                  "property float axis1_x\nproperty float axis1_y\nproperty float axis1_z\n"
                                  "property float axis2_x\nproperty float axis2_y\nproperty float axis2_z\nend_header\n";
    // Two inputs the fuzzers found. Points a denormal apart: their normals came out of length 1.21.
    PlyTestFile tiny("binary_little_endian");
    tiny.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 1\nproperty list uchar int vertex_indices\n");
    tiny.row({{"float", 0}, {"float", 2.29589e-41}, {"float", 0}});
    tiny.row({{"float", 5.78564e-39}, {"float", 0}, {"float", 0}});
    // The third vertex is as extreme the other way: 1.8e31 squared is beyond the range of float,
    // so one triangle combines edges that underflow and edges that overflow.
    tiny.row({{"float", 9.44473e21}, {"float", 1.8174e31}, {"float", 6.97714e22}});
    tiny.row({{"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 2}});
    // Axes too short to square in float: as good as zero to whoever draws them.
    PlyTestFile denormal("binary_little_endian");
    denormal.header("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "property float axis1_x\nproperty float axis1_y\nproperty float axis1_z\n"
                    "property float axis2_x\nproperty float axis2_y\nproperty float axis2_z\n");
    // The value 8.46608e-41 squares to zero in float. That surfel sits at x = 0 and the two with
    // axes of 0.1 share x = 1, so the model is one unit long and the 0.1 axes are acceptable. The
    // comparison with 0.1 is exact because both sides are the same double literal.
    for (const double a : {8.46608e-41, 0.1, 0.1})
        denormal.row({{"float", a == 0.1 ? 1.0 : 0.0}, {"float", 0}, {"float", 0}, {"float", a}, {"float", 0}, {"float", 0},
                      {"float", 0}, {"float", a}, {"float", 0}});

    const struct
    {
        const char* name;
        QByteArray contents;
        // Compared as a whole list, so an empty list also demands that nothing is reported for
        // values that are unusual but usable.
        QStringList warnings;
        // Receives the surfels in collection order, which the checks rely on to match the rows of
        // the file.
        std::function<void(const Surfels&)> check;
    } cases[] = {
        {"long.xyz", "0 0 0 0 0 1e20\n1 0 0 0 0 -3\n0 1 0 0 0 1\n", {}, [](const Surfels& s) {
             // The square of 1e20 is 1e40, above the largest float, so dividing by a length
             // computed in plain float would reduce this normal to zero.
             EXPECT_EQ(s[0]->getNormal(), Vector3D(0, 0, 1)) << "a long normal keeps its direction";
             // A length of 3 is scaled to 1 and the downward direction kept: known normals are not
             // flipped to agree with their neighbours.
             EXPECT_EQ(s[1]->getNormal(), Vector3D(0, 0, -1));
         }},
        {"broken.xyz", "0 0 0 nan 0 0\n1 0 0 0 0 0\n0 1 0 0 inf 1\n1 1 0 0 0 1\n2 0 0 0 0 1\n",
         {"broken.xyz: 3 normals were zero, NaN or infinite: estimated instead"}, [](const Surfels& s) {
             // The first three normals are NaN, zero and infinite, and the last two point up. The
             // points are coplanar, so an estimate alone could face either way; the two known ones
             // decide for +z.
             for (const SurfelInterface* surfel : s)
                 EXPECT_NEAR(surfel->getNormal().z, 1.0f, 1e-4f) << "estimated, and turned like the known ones";
         }},
        {"axes.ply",
         axesHeader + "0 0 0 inf 0 0 0 1 0\n1 0 0 1 0 0 2 0 0\n0 1 0 1e6 0 0 0 1 0\n1 1 0 0 0 0 0 0 0\n0.5 0.5 0 0.25 0 0 0 0.5 0\n",
         {"axes.ply: 4 splat sizes (tangent axes or radius) were zero, NaN, infinite, flat or larger than the model: sized "
          "from the spacing instead"},
         [](const Surfels& s) {
             EXPECT_EQ(s[4]->getTangentAxisOne(), Vector3D(0.25f, 0, 0)) << "usable axes stay";
             EXPECT_EQ(s[4]->getTangentAxisTwo(), Vector3D(0, 0.5f, 0));
         }},
        {"radius.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nproperty float radius\n"
         "end_header\n0 0 0 1e30\n1 0 0 nan\n0 1 0 0.5\n",
         {"radius.ply: 2 splat sizes (tangent axes or radius) were zero, NaN, infinite, flat or larger than the model: sized "
          "from the spacing instead"},
         [](const Surfels& s) { EXPECT_FLOAT_EQ(s[2]->getTangentAxisOne().getLength(), 0.5f); }},
        {"tiny.ply", tiny.bytes(), {}, [](const Surfels&) {}},
        {"denormal.ply", denormal.bytes(),
         {"denormal.ply: 1 splat size (tangent axes or radius) was zero, NaN, infinite, flat or larger than the model: sized "
          "from the spacing instead"},
         [](const Surfels& s) { EXPECT_GT(s[0]->getTangentAxisOne().getSquaredLength(), 0.0f); }},
    };
    TestFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfelFileReadResult result = readOrFail(folder.write(c.name, c.contents));
        ASSERT_TRUE(result.object);
        EXPECT_EQ(result.warnings, c.warnings);
        const Surfels surfels = surfelsOf(*result.object);
        Vector3D low, high;
        result.object->getBoundingBox(low, high);
        // The diagonal of the model's box bounds how long a splat axis may be. The factor 1.0001
        // used below allows for rounding when an axis is about as long as the diagonal.
        const float extent = (high - low).getLength();
        for (const SurfelInterface* surfel : surfels) {
            // These conditions hold for every surfel of every case, whether its values were read
            // or estimated: a unit normal, and axes that are finite, not zero and no longer than
            // the model. The individual check then looks at what is particular to the file.
            EXPECT_NEAR(surfel->getNormal().getLength(), 1.0f, 1e-6f);
            for (const Vector3D& axis : {surfel->getTangentAxisOne(), surfel->getTangentAxisTwo()}) {
                EXPECT_TRUE(axis.isFinite());
                EXPECT_GT(axis.getLength(), 0.0f);
                EXPECT_LE(axis.getLength(), extent * 1.0001f);
            }
        }
        c.check(surfels);
    }
}

// Some unusable points cost a warning and are left out; a file in which all points are unusable is
// an error instead, as nan.xyz in the table above shows.
TEST(BadInput, NonFinitePointsAreSkippedWithAWarning)
{
    TestFolder folder;
    PlyTestFile ply("binary_little_endian");
    ply.header("element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
               "element face 2\nproperty list uchar int vertex_indices\n");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ply.row({{"double", 0}, {"double", 0}, {"double", 0}});
    // The bad vertex is placed in the middle so that the later ones move down by one when it is
    // dropped.
    ply.row({{"double", nan}, {"double", 0}, {"double", 0}});
    ply.row({{"double", 1}, {"double", 0}, {"double", 0}});
    ply.row({{"double", 0}, {"double", 1}, {"double", 0}});
    ply.row({{"uchar", 3}, {"int", 0}, {"int", 1}, {"int", 2}});
    // Face indices refer to the vertices as numbered in the file. After the drop, 0, 2, 3 has to
    // become 0, 1, 2; used unchanged, index 3 would lie past the three surfels that remain. The
    // corners run counterclockwise seen from +z, which gives the normal expected below.
    ply.row({{"uchar", 3}, {"int", 0}, {"int", 2}, {"int", 3}});
    const SurfelFileReadResult result = readOrFail(folder.write("holes.ply", ply.bytes()));
    ASSERT_TRUE(result.object);
    // Points are counted from 1 in the file's own order, so the vertex at index 1 is reported as
    // point 2.
    EXPECT_EQ(result.warnings, QStringList{"holes.ply: 1 point with NaN or infinite coordinates skipped (the first is point 2)"});
    const auto s = surfelsOf(*result.object);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1]->getPosition(), Vector3D(1, 0, 0));
    // The face through the dropped point is gone; the other still gives the normals.
    for (const SurfelInterface* surfel : s)
        EXPECT_EQ(surfel->getNormal(), Vector3D(0, 0, 1));

    // In text, "-inf" is accepted as a number and the point is then skipped, unlike a word such as
    // "abc", which ends the load with an error.
    const SurfelFileReadResult text = readOrFail(folder.write("inf.xyz", "0 0 0\n1 -inf 0\n1 0 0\n0 1 0\n"));
    EXPECT_EQ(text.warnings.size(), 1);
    ASSERT_TRUE(text.object);
    EXPECT_EQ(text.object->getSurfelCollection()->getNofSurfels(), 3u);
}

} // namespace
