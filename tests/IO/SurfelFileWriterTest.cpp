#include "IoTestFiles.h"

#include "SurfelFileWriter.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace {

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
    const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, 1e-40f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::min(), 123456.789f, 7e-8f};
    const Vector3D normals[] = {{0.6f, 0.8f, -0.0f}, {1.0f / 3.0f, 2.0f / 3.0f, -2.0f / 3.0f}, {-0.0f, -0.0f, -1.0f},
                                {0.28f, -0.96f, 0.0f}, {0.57735026f, 0.57735026f, 0.57735026f}, {1e-40f, 0.6f, 0.8f},
                                {-0.8f, 0.0f, 0.6f}, {0.0f, 1.0f, -0.0f}};
    const std::uint32_t flags[] = {0, 1, 2, 4, SurfelInterface::ZOMBIE, 64 | 1024, 0xffffffffu, 0x80000000u};
    for (int i = 0; i < 8; ++i) {
        const float a = values[i], b = values[(i + 3) % 8], c = values[(i + 5) % 8];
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
    EXPECT_EQ(surfelsOf(*back.object)[0]->getDiffuseColor(), qRgba(10, 20, 30, 255));

    ASSERT_TRUE(SurfelFileWriter::write(object, folder.path("one.ply"), false, nullptr));
    QFile binary(folder.path("one.ply"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray bytes = binary.readAll();
    EXPECT_TRUE(bytes.contains("format binary_little_endian 1.0\n"));
    EXPECT_EQ(bytes.size() - (bytes.indexOf("end_header\n") + 11), 55);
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
    ASSERT_EQ(chmod(QFile::encodeName(folder.folder()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(old).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const std::string message = runWithoutRoot([&] {
        QString e;
        const bool saved = SurfelFileWriter::write(*object, old, false, &e);
        return (saved ? "saved " : "") + e.toStdString();
    });
    EXPECT_EQ(message.substr(0, message.find(": ", 20)),
              QString("cannot save old.ply in the folder %1").arg(QDir::toNativeSeparators(locked)).toStdString());
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old contents");
    chmod(QFile::encodeName(locked).constData(), 0755);
}

} // namespace
