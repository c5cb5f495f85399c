#pragma once

#include <QString>
#include <QStringList>

class QFileInfo;

// Where the editor looks for tool plug-ins and which files there it may load. All folders are found
// at run time, relative to the executable or from the environment, never from paths of the build.
class PluginFolders
{
public:
    // In search order: the installed lib/surfel-studio/plugins beside the executable's bin folder,
    // the user's own folder (plugins/ in the application's data location), the folders of
    // SURFEL_STUDIO_PLUGIN_PATH (separated by the platform's list separator), and last, when the
    // executable runs in a build tree, the build's plugins/ folder.
    static QStringList searchOrder();

    // The user's own plug-in folder.
    static QString userFolder();

    // Why a plug-in folder or file must not be used (someone other than the user or the
    // administrator could change it); empty when it is safe.
    static QString whyUnsafe(const QFileInfo& fileOrFolder);
    // The same for a library, including the files the loader may open in its place and every
    // folder on the library's resolved path (a link from a safe folder may lead anywhere).
    static QString whyUnsafeToLoad(const QString& libraryPath);
    // Why a folder, or one above it, lets others replace what it holds; empty when none does.
    static QString whyUnsafeFolders(const QString& resolvedFolder);

    // True for a file name that ends in the platform's shared library suffix (".so" here).
    static bool hasLibrarySuffix(const QFileInfo& file);
};
