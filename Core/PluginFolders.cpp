/*
 * Lists the folders searched for plug-ins and judges whether a library may be loaded.
 * whyUnsafeToLoad joins the checks: whyUnsafe looks at the owner and permissions of one file or
 * folder, whyUnsafeFolders at every folder on the library's resolved path, and last come the
 * variant that the loader prefers and its folder. Each returns a translated reason for refusal, or
 * an empty string when it found none; outside Unix these tests report nothing.
 */
#include "PluginFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Needs a QCoreApplication to know the executable's folder, which is why searchOrder tests for one
// before calling it.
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
    if (QCoreApplication::instance())
        folders << besideExecutable(SURFEL_STUDIO_PLUGINS_FROM_EXECUTABLE);
    folders << userFolder();
    const QString fromEnvironment = qEnvironmentVariable("SURFEL_STUDIO_PLUGIN_PATH");
    // Empty parts are skipped, so an unset variable adds no folder.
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
    // Links are followed first, so the target's own owner and permissions count, not the link's.
    const QFileInfo target(fileOrFolder.canonicalFilePath());
    if (target.permissions() & QFileDevice::WriteOther)
        return QCoreApplication::translate("PluginFolders", "anyone can write to it");
    if (target.permissions() & QFileDevice::WriteGroup)
        return QCoreApplication::translate("PluginFolders", "its group can write to it");
    const uint owner = target.ownerId();
    // User id 0, root, is accepted beside the effective user.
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
    const QString unsafeFolder = whyUnsafeFolders(QFileInfo(QFileInfo(libraryPath).canonicalFilePath()).path());
    if (!unsafeFolder.isEmpty())
        return unsafeFolder;
    // Qt's loader prefers a copy in a haswell/ subfolder on processors that have those instructions.
    const QFileInfo library(libraryPath);
    const QFileInfo variantFolder(library.path() + "/haswell");
    const QFileInfo variant(variantFolder.filePath() + '/' + library.fileName());
    // The folder counts even when it holds no variant yet, since whoever can write to it could add
    // one. The file is looked at only if the folder gave no reason.
    QString reason = variantFolder.isDir() ? whyUnsafe(variantFolder) : QString();
    if (reason.isEmpty() && variant.exists())
        reason = whyUnsafe(variant);
    if (!reason.isEmpty())
        return QCoreApplication::translate("PluginFolders", "the loader looks in %1 first, and %2")
            .arg(variantFolder.filePath(), reason);
    return QString();
}

// Every folder from the library's own up to the root: one that others can write to could have the
// library replaced, unless it is sticky (like /tmp), where only an entry's owner may rename or
// remove it.
QString PluginFolders::whyUnsafeFolders(const QString& resolvedFolder)
{
#ifdef Q_OS_UNIX
    // Goes upwards from an absolute path: /opt/a/b is followed by /opt/a, /opt and /. A folder
    // that cannot be examined gives a reason instead of being passed over.
    QString folder = QDir::cleanPath(resolvedFolder);
    while (!folder.isEmpty()) {
        struct stat status{};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
            return QCoreApplication::translate("PluginFolders", "its folder %1 cannot be checked").arg(folder);
        // Sticky lifts only the two write tests: a folder of mode 1777 still has to belong to the
        // user or root.
        const bool sticky = (status.st_mode & S_ISVTX) != 0;
        QString reason;
        if ((status.st_mode & S_IWOTH) && !sticky)
            reason = QCoreApplication::translate("PluginFolders", "anyone can write to it");
        else if ((status.st_mode & S_IWGRP) && !sticky)
            reason = QCoreApplication::translate("PluginFolders", "its group can write to it");
        else if (status.st_uid != geteuid() && status.st_uid != 0)
            reason = QCoreApplication::translate("PluginFolders", "it belongs to another user");
        if (!reason.isEmpty())
            return QCoreApplication::translate("PluginFolders", "it lies in %1, and %2").arg(folder, reason);
        // The parent of / is / again, so without this the loop would not end.
        if (folder == "/")
            break;
        folder = QFileInfo(folder).path();
    }
#else
    Q_UNUSED(resolvedFolder);
#endif
    return QString();
}

// suffix() is the text after the last dot, so a versioned name such as libx.so.1 is not accepted.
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
