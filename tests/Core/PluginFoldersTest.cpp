// Where plug-ins are looked for, and which folders and files are refused.
#include "PluginFolders.h"
#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Gives an environment variable a value for the length of a scope and then puts its earlier state
// back, so that one test's setting does not reach the next.
class ScopedEnvironment
{
public:
    // The old state is read in the initialiser list, before the body overwrites it.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (wasSet)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the string must outlive the
    // object, as a literal does.
    const char* name;
    // Tells an unset variable from an empty one, since qgetenv returns an empty array for both.
    bool wasSet;
    QByteArray old;
};

// Used for folders and files alike; on a folder, the execute bit is what allows entering it.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions readableByAll = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

TEST(PluginFoldersTest, InstalledThenTheUsersThenTheEnvironmentsAndTheBuildTreeLast)
{
    // applicationDirPath needs an application object to exist.
    testApplication();
    // Splitting at the colons gives /opt/first, /opt/second/ and two empty parts. The empty parts
    // must be dropped and the trailing slash removed.
    const ScopedEnvironment path("SURFEL_STUDIO_PLUGIN_PATH", "/opt/first:/opt/second/::");
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QStringList expected = {
        QDir::cleanPath(executableFolder + "/" + TEST_INSTALLED_PLUGINS_FROM_EXECUTABLE),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/plugins",
        "/opt/first",
        "/opt/second",
        // These tests run in the build tree.
        QDir::cleanPath(TEST_BUILD_PLUGIN_DIR),
    };
    EXPECT_EQ(PluginFolders::searchOrder(), expected);
    // The user's folder is the second entry of the search order, so the two functions must agree
    // on it.
    EXPECT_EQ(PluginFolders::userFolder(), expected[1]);
}

// Folders and libraries that someone else could change are refused; so is a library the loader
// would take from such a place instead of the one asked for.
TEST(PluginFoldersTest, WhatOthersCanWriteToIsUnsafe)
{
    struct Case
    {
        const char* what;
        QFileDevice::Permissions folder;
        QFileDevice::Permissions library;
        // Really a keyword: "open" opens up the folder, "open-library" the file in it, and any
        // other text leaves both readable by all.
        const char* variantFolder; // a haswell/ folder's permissions, or null for none
        // Only a part of the full message, found with contains.
        const char* reason;        // empty: safe
    };
    const QFileDevice::Permissions groupWritable = readableByAll | QFileDevice::WriteGroup;
    const QFileDevice::Permissions worldWritable = readableByAll | QFileDevice::WriteOther;
    const Case cases[] = {
        {"private folder, private library", ownerOnly, ownerOnly, nullptr, ""},
        {"folder and library readable by all", readableByAll, readableByAll, nullptr, ""},
        {"library writable by its group", readableByAll, groupWritable, nullptr, "its group can write to it"},
        {"library writable by anyone", readableByAll, worldWritable, nullptr, "anyone can write to it"},
        {"safe variant folder", readableByAll, readableByAll, "safe", ""},
        {"variant folder writable by anyone", readableByAll, readableByAll, "open", "haswell first, and anyone can write to it"},
        {"variant library writable by anyone", readableByAll, readableByAll, "open-library",
         "haswell first, and anyone can write to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so no variant or permission is left over from the case
        // before.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString library = folder.filePath("libTool.so");
        QFile file(library);
        // An empty file will do: the cases with good permissions expect it to be accepted, so its
        // content plays no part.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Set explicitly, because the permissions of a newly created file depend on the umask of
        // whoever runs the tests.
        ASSERT_TRUE(QFile::setPermissions(library, c.library));
        if (c.variantFolder) {
            const QString variants = folder.filePath("haswell");
            ASSERT_TRUE(QDir().mkdir(variants));
            // The variant has the same file name as the library asked for, which is what lets it
            // be taken in that library's place.
            const QString variant = variants + "/libTool.so";
            QFile copy(variant);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.close();
            const bool openFolder = QByteArray(c.variantFolder) == "open";
            const bool openLibrary = QByteArray(c.variantFolder) == "open-library";
            ASSERT_TRUE(QFile::setPermissions(variants, openFolder ? worldWritable : readableByAll));
            ASSERT_TRUE(QFile::setPermissions(variant, openLibrary ? worldWritable : readableByAll));
        }
        // QTemporaryDir creates a folder that only its owner can enter, so the wider permissions
        // have to be given here.
        ASSERT_TRUE(QFile::setPermissions(folder.path(), c.folder));
        // The folder alone passes in each case, so a reason found below comes from the library or
        // its variant.
        EXPECT_EQ(PluginFolders::whyUnsafe(QFileInfo(folder.path())), QString());
        const QString reason = PluginFolders::whyUnsafeToLoad(library);
        // Safe cases need an exact comparison, because every string contains the empty one and the
        // check below would pass with any reason.
        if (*c.reason == '\0')
            EXPECT_EQ(reason, QString());
        else
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
        // The owner needs full access for QTemporaryDir to delete the folder.
        QFile::setPermissions(folder.path(), ownerOnly);
    }

    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    ASSERT_TRUE(QFile::setPermissions(open.path(), readableByAll | QFileDevice::WriteOther));
    // Here the folder itself is at fault and the whole message is compared, not just a part.
    EXPECT_EQ(PluginFolders::whyUnsafe(QFileInfo(open.path())), QString("anyone can write to it"));
}

TEST(PluginFoldersTest, ALibraryOfAnotherUserIsUnsafe)
{
    // Only root may give a file away, so other users skip this test instead of failing it.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString library = folder.filePath("libTool.so");
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(QFile::encodeName(library).constData(), nobody, nobody), 0);
    // Only the start is compared, so the message may go on with details.
    EXPECT_TRUE(PluginFolders::whyUnsafeToLoad(library).startsWith("it belongs to another user"))
        << PluginFolders::whyUnsafeToLoad(library).toStdString();
}

TEST(PluginFoldersTest, OnlyTheLibrarySuffixCounts)
{
    // The name must end in exactly .so, in lower case. A lib prefix is not required, and a version
    // after the suffix, as in libTool.so.1, rules the file out.
    const struct
    {
        const char* name;
        bool library;
    } cases[] = {
        {"libTool.so", true},   {"Tool.so", true},          {"libTool.so.1", false}, {"libTool.so.1.2.3", false},
        {"libTool.txt", false}, {"libTool.so.bak", false},  {"libTool", false},      {"libTool.SO", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginFolders::hasLibrarySuffix(QFileInfo(QString("/plugins/") + c.name)), c.library) << c.name;
}
