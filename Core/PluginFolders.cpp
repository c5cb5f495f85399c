/*
 * Builds the ordered list of plug-in folders and puts into words why a folder or library should be
 * refused. Paths relative to the executable are resolved at run time, so a moved installation
 * still finds its folders. The owner and permission test exists on Unix only; elsewhere it returns
 * an empty string, meaning no objection. The library test applies it to the file and to the copy
 * the loader may prefer, and returns the first reason found.
 */
#include "PluginFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString besideExecutable(const char* relativePath)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + '/' + QString::fromUtf8(relativePath));
}

// A build tree has the CMake cache at its root; an installed tree never has.
bool runsInBuildTree()
{
    return QFileInfo::exists(besideExecutable(SURFEL_STUDIO_BUILD_ROOT_FROM_EXECUTABLE) + "/CMakeCache.txt");
}

} // namespace

QStringList PluginFolders::searchOrder()
{
    QStringList folders;
    // The executable's folder is known only once the application object exists; before that both
    // executable-relative entries are left out.
    if (QCoreApplication::instance())
        folders << besideExecutable(SURFEL_STUDIO_PLUGINS_FROM_EXECUTABLE);
    folders << userFolder();
    const QString fromEnvironment = qEnvironmentVariable("SURFEL_STUDIO_PLUGIN_PATH");
    // Skipping empty parts means that an unset variable or a doubled separator adds no folder.
    for (const QString& folder : fromEnvironment.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << QDir::cleanPath(folder);
    if (QCoreApplication::instance() && runsInBuildTree())
        folders << besideExecutable(SURFEL_STUDIO_BUILD_PLUGINS_FROM_EXECUTABLE);
    return folders;
}

QString PluginFolders::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/plugins";
}

QString PluginFolders::whyUnsafe(const QFileInfo& fileOrFolder)
{
#ifdef Q_OS_UNIX
    // Links are resolved first, so the real file's permissions and owner are judged.
    const QFileInfo target(fileOrFolder.canonicalFilePath());
    if (target.permissions() & QFileDevice::WriteOther)
        return QCoreApplication::translate("PluginFolders", "anyone can write to it");
    if (target.permissions() & QFileDevice::WriteGroup)
        return QCoreApplication::translate("PluginFolders", "its group can write to it");
    const uint owner = target.ownerId();
    // Owner 0 is root, as for plug-ins installed system-wide.
    if (owner != uint(geteuid()) && owner != 0)
        return QCoreApplication::translate("PluginFolders", "it belongs to another user (%1)").arg(target.owner());
#else
    Q_UNUSED(fileOrFolder);
#endif
    return QString();
}

QString PluginFolders::whyUnsafeToLoad(const QString& libraryPath)
{
    const QString unsafe = whyUnsafe(QFileInfo(libraryPath));
    if (!unsafe.isEmpty())
        return unsafe;
    // Qt's loader prefers a copy in a haswell/ subfolder on processors that have those instructions.
    const QFileInfo library(libraryPath);
    const QFileInfo variantFolder(library.path() + "/haswell");
    const QFileInfo variant(variantFolder.filePath() + '/' + library.fileName());
    // The folder is tested even when it holds no such copy, because whoever can write there could
    // add one.
    QString reason = variantFolder.isDir() ? whyUnsafe(variantFolder) : QString();
    if (reason.isEmpty() && variant.exists())
        reason = whyUnsafe(variant);
    if (!reason.isEmpty())
        return QCoreApplication::translate("PluginFolders", "the loader looks in %1 first, and %2")
            .arg(variantFolder.filePath(), reason);
    return QString();
}

bool PluginFolders::hasLibrarySuffix(const QFileInfo& file)
{
#if defined(Q_OS_WIN)
    return file.suffix().compare("dll", Qt::CaseInsensitive) == 0;
#elif defined(Q_OS_MACOS)
    return file.suffix() == "dylib" || file.suffix() == "so";
#else
    return file.suffix() == "so";
#endif
}
