/*
 * Saves small surfel models into a temporary folder, then checks them by loading them again or by
 * comparing the raw bytes. The first tests cover what a good save must keep: exact floats,
 * colours, flags and the agreed header. The later ones make saves fail, through bad values,
 * unsuitable targets, missing rights or a full disk, and check both the message and that the old
 * file is intact. Failures that need changed rights, limits or mounts run through helpers that
 * hand back a string, which the test then compares.
 */
#include "IoTestFiles.h"

#include "SurfelFileWriter.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Comparing bits is stricter than comparing floats: 0.0f == -0.0f is true, though their patterns
// are 0x00000000 and 0x80000000, so a lost sign would pass unseen.
std::uint32_t bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

void expectSameBits(const Vector3D& a, const Vector3D& b)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(bits(a[c]), bits(b[c])) << "component " << c;
}

// Values that a careless writer rounds, flushes or spells wrongly. Normals are of unit length (a
// reader normalises others) but with awkward bits: signed zeros, a denormal, thirds.
std::unique_ptr<Object> awkwardObject()
{
    auto object = std::make_unique<Object>("awkward");
    // 1e-40f lies below the smallest normal float, about 1.18e-38, so it is lost where denormals
    // are flushed to zero. One third and 123456.789f need more than the six digits that default
    // formatting gives.
    const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, 1e-40f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::min(), 123456.789f, 7e-8f};
    const Vector3D normals[] = {{0.6f, 0.8f, -0.0f}, {1.0f / 3.0f, 2.0f / 3.0f, -2.0f / 3.0f}, {-0.0f, -0.0f, -1.0f},
                                {0.28f, -0.96f, 0.0f}, {0.57735026f, 0.57735026f, 0.57735026f}, {1e-40f, 0.6f, 0.8f},
                                {-0.8f, 0.0f, 0.6f}, {0.0f, 1.0f, -0.0f}};
    // The display flags are masked out because a save drops them, so they could not compare equal
    // afterwards. The last value has the top bit set and would come back wrong if it were written
    // as a signed number.
    const std::uint32_t flags[] = {0, 1, 2, 4, 8, 64, 0xffffffffu & ~SurfelInterface::displayFlags, 0x80000000u};

    for (int i = 0; i < 8; ++i) {
        // The offsets 3 and 5 wrap around the eight values, so over the loop each value appears
        // once as a, once as b and once as c. For i = 6 they pick values 6, 1 and 3.
        const float a = values[i], b = values[(i + 3) % 8], c = values[(i + 5) % 8];
        // Alpha must be 255 here: it is not written, and the reader fills in 255, so another alpha
        // would not compare equal.
        const SurfelInterface surfel(Vector3D(a, b, c), normals[i], Vector3D(b, c, a), Vector3D(c, -a, b),
                                     qRgba(i * 30, 255 - i, i, 255), flags[i]);
        object->getSurfelCollection()->addSurfel(surfel, false);
    }
    return object;
}

TEST(SurfelFileWriter, ReadingBackGivesTheSameSurfelsBitForBit)
{
    const std::unique_ptr<Object> object = awkwardObject();
    TestFolder folder;
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        const QString path = folder.path(ascii ? "a.ply" : "b.ply");
        QString error;
        ASSERT_TRUE(SurfelFileWriter::write(*object, path, ascii, &error)) << error.toStdString();
        const SurfelFileReadResult result = readOrFail(path);
        ASSERT_TRUE(result.object);
        EXPECT_TRUE(result.warnings.isEmpty());
        const auto original = surfelsOf(*object);
        const auto read = surfelsOf(*result.object);
        // Fatal, because the loop below indexes both lists by the size of one.
        ASSERT_EQ(read.size(), original.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            expectSameBits(read[i]->getPosition(), original[i]->getPosition());
            expectSameBits(read[i]->getNormal(), original[i]->getNormal());
            expectSameBits(read[i]->getTangentAxisOne(), original[i]->getTangentAxisOne());
            expectSameBits(read[i]->getTangentAxisTwo(), original[i]->getTangentAxisTwo());
            EXPECT_EQ(read[i]->getDiffuseColor(), original[i]->getDiffuseColor());
            EXPECT_EQ(read[i]->getFlags(), original[i]->getFlags());
        }
    }
}

// Each text format keeps positions bit for bit, XYZ and OBJ normals too; ascii changes nothing in them.
TEST(SurfelFileWriter, TheTextFormatsReadBackTheSameFloats)
{
    const std::unique_ptr<Object> object = awkwardObject();
    TestFolder folder;
    // The start of the file pins the spelling: 0.1f must appear as 0.1, not as 0.100000001. The
    // name in capitals checks that the case of the extension does not matter, and the OFF counts
    // stand for 8 vertices, no faces and no edges.
    const struct
    {
        const char* name;
        bool keepsNormals;
        const char* start;
    } formats[] = {{"a.xyz", true, "0.1 "}, {"a.XYZN", true, "0.1 "}, {"a.pwn", true, "0.1 "},
                   {"a.off", false, "OFF\n8 0 0\n0.1 "}, {"a.obj", true, "# "}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        QString error;
        ASSERT_TRUE(SurfelFileWriter::write(*object, folder.path(format.name), false, &error)) << error.toStdString();
        QFile file(folder.path(format.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(format.start)) << bytes.left(40).toStdString();
        ASSERT_TRUE(SurfelFileWriter::write(*object, folder.path(format.name), true, &error));
        // A second QFile is needed: a save puts a new file under the name, while the one opened
        // before still refers to the replaced contents.
        QFile again(folder.path(format.name));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes) << "ascii changes nothing in a text format";

        const SurfelFileReadResult result = readOrFail(folder.path(format.name));
        ASSERT_TRUE(result.object);
        const auto original = surfelsOf(*object);
        const auto read = surfelsOf(*result.object);
        ASSERT_EQ(read.size(), original.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            expectSameBits(read[i]->getPosition(), original[i]->getPosition());
            // OFF files are written without normals, so those of the loaded surfels come from the
            // reader and cannot be expected to match.
            if (format.keepsNormals)
                expectSameBits(read[i]->getNormal(), original[i]->getNormal());
        }
    }
}

TEST(SurfelFileWriter, AnExtensionNoWriterTakesIsRefusedAndNothingIsWritten)
{
    const std::unique_ptr<Object> object = awkwardObject();
    TestFolder folder;
    // The last two names have no extension at all, and a known one that is not the last: a.ply.bak
    // must count as bak.
    for (const char* name : {"a.pcd", "a.las", "noextension", "a.ply.bak"}) {
        QString error;
        EXPECT_FALSE(SurfelFileWriter::write(*object, folder.path(name), false, &error));
        EXPECT_EQ(error.toStdString(), std::string("cannot save ") + name +
                                           ": the editor writes only PLY (.ply), XYZ (.xyz, .xyzn, .pwn), OFF (.off) or "
                                           "OBJ (.obj) files, chosen by the name's extension");
        EXPECT_FALSE(QFileInfo::exists(folder.path(name)));
    }
}

// A save while zombies are shown writes the model as if they never were.
TEST(SurfelFileWriter, LeavesZombiesAndTheDisplayFlagsOut)
{
    Object object("shown");
    SurfelCollection* surfels = object.getSurfelCollection();
    // The flags also serve as the x coordinate, so a surfel can still be recognised after the save
    // has cleared its display flags.
    for (std::uint32_t flags : {0u, SurfelInterface::ZOMBIE | 2u, SurfelInterface::THIN | 2u, std::uint32_t(SurfelInterface::ZOMBIE)})
        surfels->addSurfel(SurfelInterface(Vector3D(float(flags), 0, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0),
                                           Vector3D(0, 1, 0), 0xff808080u, flags),
                           false);
    TestFolder folder;
    for (const bool ascii : {false, true}) {
        ASSERT_TRUE(SurfelFileWriter::write(object, folder.path("shown.ply"), ascii, nullptr));
        const SurfelFileReadResult result = readOrFail(folder.path("shown.ply"));
        ASSERT_TRUE(result.object);
        const auto read = surfelsOf(*result.object);
        // Of the four surfels the two with ZOMBIE are dropped, even the one that carries another
        // flag as well. The thin one stays but loses THIN, so its flags go back to 2.
        ASSERT_EQ(read.size(), 2u) << ascii;
        EXPECT_EQ(read[0]->getFlags(), 0u);
        EXPECT_EQ(read[1]->getFlags(), 2u);
        // The position still holds the flags from before the save, which proves that the second
        // surfel is the thin one and not the zombie with the same flag 2.
        EXPECT_EQ(read[1]->getPosition().x, float(SurfelInterface::THIN | 2u));
    }
    // Two surfels remain. XYZ has a line for each; OFF adds its keyword and the counts, making 4;
    // OBJ has a comment line and separate lines for positions and normals, 1 + 2 + 2 = 5.
    for (const auto& [name, nOfLines] : {std::pair{"shown.xyz", 2}, {"shown.off", 4}, {"shown.obj", 5}}) {
        ASSERT_TRUE(SurfelFileWriter::write(object, folder.path(name), false, nullptr));
        QFile file(folder.path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.count('\n'), nOfLines) << name << bytes.toStdString();
        // The plain zombie has this very number as its x coordinate, so finding it in the text
        // would mean that the zombie was written.
        EXPECT_FALSE(bytes.contains(QByteArray::number(SurfelInterface::ZOMBIE))) << name;
    }
}

TEST(SurfelFileWriter, WritesExactlyTheAgreedPropertiesAndNoAlpha)
{
    Object object("one");
    object.getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(1, 2, 3), Vector3D(0, 0, 1), Vector3D(1, 0, 0),
                                                            Vector3D(0, 1, 0), qRgba(10, 20, 30, 40), 5), false);
    TestFolder folder;
    ASSERT_TRUE(SurfelFileWriter::write(object, folder.path("one.ply"), true, nullptr));
    QFile file(folder.path("one.ply"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    // The comment line is taken out first, so the comparison below covers the format and not the
    // wording of the comment. If the line is missing, nothing is replaced and the test still
    // passes.
    text.replace("comment Surfel Studio surfels\n", "");
    EXPECT_EQ(text.toStdString(),
              "ply\nformat ascii 1.0\nelement vertex 1\n"
              "property float x\nproperty float y\nproperty float z\n"
              "property float nx\nproperty float ny\nproperty float nz\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\n"
              "property float axis1_x\nproperty float axis1_y\nproperty float axis1_z\n"
              "property float axis2_x\nproperty float axis2_y\nproperty float axis2_z\n"
              "property uint flags\nend_header\n"
              "1 2 3 0 0 1 10 20 30 1 0 0 0 1 0 5\n");
    const SurfelFileReadResult back = readOrFail(folder.path("one.ply"));
    ASSERT_TRUE(back.object);
    // The alpha of 40 is gone: colours are saved as three bytes, and the reader makes them opaque.
    EXPECT_EQ(surfelsOf(*back.object)[0]->getDiffuseColor(), qRgba(10, 20, 30, 255));

    ASSERT_TRUE(SurfelFileWriter::write(object, folder.path("one.ply"), false, nullptr));
    QFile binary(folder.path("one.ply"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray bytes = binary.readAll();
    EXPECT_TRUE(bytes.contains("format binary_little_endian 1.0\n"));
    // The 11 is the length of end_header with its newline, so the difference is the size of the
    // data. One surfel takes 12 floats, 3 colour bytes and a 4 byte flags word: 48 + 3 + 4 = 55,
    // with no padding.
    EXPECT_EQ(bytes.size() - (bytes.indexOf("end_header\n") + 11), 55);
    // After two saves under the same name the folder lists just that file, so neither left a
    // temporary one beside it.
    EXPECT_EQ(QDir(folder.folder()).entryList(QDir::Files), QStringList{"one.ply"});
}

TEST(SurfelFileWriter, AFailedSaveNamesTheFolderAndLeavesTheOldFile)
{
    const std::unique_ptr<Object> object = awkwardObject();
    TestFolder folder;
    QString error;
    EXPECT_FALSE(SurfelFileWriter::write(*object, folder.path("missing/sub/x.ply"), false, &error));
    EXPECT_EQ(error, QString("cannot save x.ply: the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.path("missing/sub"))));

    const QString locked = folder.path("locked");
    QDir(folder.folder()).mkdir("locked");
    const QString old = locked + "/old.ply";
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    // QTemporaryDir makes its folder private to its owner, so it is opened up for the other user
    // that runWithoutRoot may switch to. The old file is made writable for everyone, which leaves
    // the locked folder as the one obstacle.
    ASSERT_EQ(chmod(QFile::encodeName(folder.folder()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(old).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Root ignores permission bits and would save here without trouble, so the save has to run
    // without root's rights. The result comes back as a string; a save that wrongly succeeds
    // starts with "saved" and fails the comparison.
    const std::string message = runWithoutRoot([&] {
        QString e;
        const bool saved = SurfelFileWriter::write(*object, old, false, &e);
        return (saved ? "saved " : "") + e.toStdString();
    });
    // Cuts off the system's reason, which follows the first colon and space. The search starts at
    // 20, the length of "cannot save old.ply ", so it begins after the file's name.
    EXPECT_EQ(message.substr(0, message.find(": ", 20)),
              QString("cannot save old.ply in the folder %1").arg(QDir::toNativeSeparators(locked)).toStdString());
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old contents");
    // Write permission is given back so that the temporary folder can be emptied and removed at
    // the end.
    chmod(QFile::encodeName(locked).constData(), 0755);
}

} // namespace

namespace {

// An unreadable or missing file gives a text that no test expects, so it cannot be mistaken for an
// empty file.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

std::unique_ptr<Object> oneSurfel(const Vector3D& normal, float axis = 0.1f)
{
    auto object = std::make_unique<Object>("one");
    object->getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(1, 2, 3), normal, Vector3D(axis, 0, 0),
                                                             Vector3D(0, axis, 0), 0xff808080u), false);
    return object;
}

TEST(SurfelFileWriter, NoNaNOrInfinityIsWrittenAndNormalsAreWrittenUnit)
{
    TestFolder folder;
    const QString path = folder.write("model.ply", "old contents");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::unique_ptr<Object> object = oneSurfel(Vector3D(0, 0, 1));
    // Together with the sound surfel above this makes three. The second has a NaN normal and an
    // infinite axis, the third just the infinite axis. The message counts surfels, not bad values,
    // hence 2, and it numbers them from 1.
    for (const Vector3D& normal : {Vector3D(nan, 0, 1), Vector3D(0, 0, 1)})
        object->getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(0, 0, 0), normal, Vector3D(0.1f, 0, 0),
                                                                 Vector3D(0, std::numeric_limits<float>::infinity(), 0), 0u), false);
    QString error;
    EXPECT_FALSE(SurfelFileWriter::write(*object, path, false, &error));
    EXPECT_EQ(error, "cannot save model.ply: 2 surfels have a NaN or infinite position, normal or tangent axis (the first is surfel 2)");
    EXPECT_EQ(contentsOf(path), "old contents");
    EXPECT_EQ(QDir(folder.folder()).entryList(QDir::Files), QStringList{"model.ply"}) << "no temporary file stays";

    ASSERT_TRUE(SurfelFileWriter::write(*oneSurfel(Vector3D(0, 0, 3)), path, true, &error)) << error.toStdString();
    const SurfelFileReadResult back = readOrFail(path);
    ASSERT_TRUE(back.object);
    EXPECT_EQ(surfelsOf(*back.object)[0]->getNormal(), Vector3D(0, 0, 1));
    // The text itself is checked too: the reader normalises normals on its own, so reading back
    // (0, 0, 1) would not show that the writer had already turned (0, 0, 3) into it.
    EXPECT_TRUE(contentsOf(path).contains("\n1 2 3 0 0 1 128 128 128 "));
}

// Saving writes a new file and renames it over the target: onto a FIFO or a device that would
// replace it (as root, "save /dev/null" would replace the system's). Such targets are refused.
TEST(SurfelFileWriter, OnlyRegularFilesAndNewNamesAreWritten)
{
    TestFolder folder;
    const QByteArray base = QFile::encodeName(folder.folder()) + "/";
    ASSERT_EQ(mkfifo(base + "pipe.ply", 0644), 0);
    // Link targets are relative and resolve from the folder that holds the link. The first leads
    // to a name that is never created, the next one to itself.
    ASSERT_EQ(symlink("nowhere.ply", base + "dangling.ply"), 0);
    ASSERT_EQ(symlink("loop.ply", base + "loop.ply"), 0);
    QDir(folder.folder()).mkdir("models.ply");
    // Creating a device needs root, and can be refused even then, so failure is no error: the
    // null.ply case is left out instead. Numbers 1 and 3 are those of /dev/null on Linux.
    const bool device = geteuid() == 0 && mknod(base + "null.ply", S_IFCHR | 0666, makedev(1, 3)) == 0;
    const QString readOnly = folder.write("kept.ply", "kept");
    // Renaming over a file asks for write permission on its folder, not on the file, so a
    // read-only target would be replaced unless the writer looks at its mode.
    ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    folder.write("points.xyz", "0 0 0\n");
    // The link's name asks for one format while the file behind it has the extension of another.
    // Going by the link alone would put PLY or OBJ data into points.xyz.
    ASSERT_EQ(symlink("points.xyz", base + "points.ply"), 0);
    ASSERT_EQ(symlink("points.xyz", base + "points.obj"), 0);
    const std::unique_ptr<Object> object = oneSurfel(Vector3D(0, 0, 1));
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {
        {"pipe.ply", "cannot save pipe.ply: it is a FIFO (named pipe), not a regular file"},
        {"null.ply", "cannot save null.ply: it is a character device, not a regular file"},
        {"models.ply", "cannot save models.ply: it is a folder"},
        {"dangling.ply", "cannot save dangling.ply: it is a symbolic link to a file that does not exist"},
        {"loop.ply", "cannot save loop.ply: Too many levels of symbolic links"},
        {"long.ply", "cannot save long.ply: File name too long"},
        {"kept.ply", "cannot save kept.ply: it is read-only"},
        {"points.ply", "cannot save points.ply: it is a link to POINTS, which is no PLY file"},
        {"points.obj", "cannot save points.obj: it is a link to POINTS, which is no OBJ file"},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "null.ply" && !device)
            continue;
        SCOPED_TRACE(c.name);
        // A name of 300 characters is over the usual limit of 255, so the system refuses the path.
        // The long part is the folder, since the message shows the last part of the path and stays
        // short.
        const QString path = std::string(c.name) == "long.ply" ? folder.path(QString(300, 'x') + "/long.ply") : folder.path(c.name);
        QString error;
        EXPECT_FALSE(SurfelFileWriter::write(*object, path, false, &error));
        // POINTS stands for the resolved path of points.xyz, known only at run time. It is the
        // canonical path because the temporary folder may itself be reached through a link.
        EXPECT_EQ(error.toStdString(),
                  QString::fromLatin1(c.error).replace("POINTS", QDir::toNativeSeparators(QFileInfo(folder.path("points.xyz")).canonicalFilePath())).toStdString());
    }
    EXPECT_EQ(contentsOf(readOnly), "kept");
    EXPECT_EQ(contentsOf(folder.path("points.xyz")), "0 0 0\n");
    struct stat status{};
    // lstat looks at the entry itself. stat would follow a link and fail on the dangling one
    // below.
    ASSERT_EQ(lstat(base + "pipe.ply", &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is still there";
    ASSERT_EQ(lstat(base + "dangling.ply", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    // Through a link to a file: the link stays, the file it leads to is replaced, keeping its mode.
    const QString target = folder.write("target.ply", "old");
    // 0640 differs from the usual mode of a new file, so the check below shows that the mode was
    // carried over to the replacement.
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_EQ(symlink("target.ply", base + "link.ply"), 0);
    QString error;
    ASSERT_TRUE(SurfelFileWriter::write(*object, folder.path("link.ply"), false, &error)) << error.toStdString();
    ASSERT_EQ(lstat(base + "link.ply", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // stat, unlike the lstat above, follows links, and here it is given the target's own path,
    // because the mode that counts is that of the replaced file.
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_TRUE(readOrFail(target).object);
}

// A save killed before it ended leaves its temporary file behind: the next save of that file
// removes those of processes that are gone, and leaves those of editors still running.
TEST(SurfelFileWriter, TheNextSaveRemovesTheTemporaryFilesOfSavesThatDied)
{
    TestFolder folder;
    const std::unique_ptr<Object> object = oneSurfel(Vector3D(0, 0, 1));
    // A process number far above any the system hands out, and this process's own.
    const QString dead = folder.write("model.ply.saving-999999999-3", "half a save");
    // The number in the name is the process that was saving. This test's own process is running,
    // so its file must count as a save still under way.
    const QString alive = folder.write(QString("model.ply.saving-%1-0").arg(getpid()), "ours");
    // Its process is just as dead, but the name belongs to another target, and saving model.ply
    // must leave it alone.
    const QString other = folder.write("other.ply.saving-999999999-1", "another file's");
    QString error;
    ASSERT_TRUE(SurfelFileWriter::write(*object, folder.path("model.ply"), false, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
    EXPECT_TRUE(QFile::exists(other));
}

// The system's own reason reaches the message: a full disk says so, not "Unknown error".
TEST(SurfelFileWriter, AFailedWriteSaysWhyAndKeepsTheOldFile)
{
    TestFolder folder;
    const QString path = folder.write("model.ply", "old contents");
    auto big = std::make_unique<Object>("big");
    // At 55 bytes a surfel in binary, 20000 surfels come to 1,100,000 bytes, well over both the
    // limit of 100000 bytes and the 64k file system used below.
    for (int i = 0; i < 20000; ++i)
        big->getSurfelCollection()->addSurfel(SurfelInterface(Vector3D(float(i), 0, 0), Vector3D(0, 0, 1),
                                                              Vector3D(0.5f, 0, 0), Vector3D(0, 0.5f, 0), 0u), false);
    const auto save = [&] {
        // By default this signal ends a process that writes past its file size limit. Ignored, it
        // lets the write fail with an error code, which is what the message is made from.
        signal(SIGXFSZ, SIG_IGN);
        QString error;
        return SurfelFileWriter::write(*big, path, false, &error) ? std::string("saved") : error.toStdString();
    };
    const std::string prefix = QString("cannot save model.ply in the folder %1: ").arg(folder.folder()).toStdString();

    // The limit is set in a child so that it does not restrict the test process, whose later tests
    // also write files.
    const std::string tooLarge = inChildProcess([&] {
        const rlimit limit{100000, RLIM_INFINITY};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? save() : std::string("setrlimit failed");
    });
    EXPECT_EQ(tooLarge, prefix + "File too large");
    EXPECT_EQ(contentsOf(path), "old contents");

    // A small file system of its own, seen only by the child: needs root and mount rights.
    const std::string full = inChildProcess([&] {
        // The child gets its own view of the mounts, and marking it private all the way down keeps
        // the new mount from spreading back to the system. Without the rights for this it reports
        // "skip".
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip");
        const QByteArray at = QFile::encodeName(folder.folder());
        if (mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip");
        // The new file system hides the folder's earlier contents, including model.ply, so the old
        // file has to be made again inside it.
        std::FILE* old = std::fopen((at + "/model.ply").constData(), "w");
        std::fputs("old contents", old);
        std::fclose(old);
        const std::string result = save();
        // The old file is read here, in the child, because the parent does not see this file
        // system and would find its own model.ply instead.
        return result + " | " + contentsOf(path).toStdString();
    });
    // The skip is declared in the parent from the returned word, as the child hands back nothing
    // but a string. It comes last, so the checks on the size limit have run by then.
    if (full == "skip")
        GTEST_SKIP() << "no right to mount a small file system here";
    EXPECT_EQ(full, prefix + "No space left on device | old contents");
}

} // namespace
