#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// Real models come from the data archive of Debian's libcgal-demo, which scripts/install-deps
// installs. Extracts member (a path inside the archive) into folder and returns the file's path,
// or an empty string.
inline QString extractModel(const QString& member, const QString& folder)
{
    const QString archive = "/usr/share/doc/libcgal-demo/data.tar.gz";
    QProcess tar;
    tar.start("tar", {"-xzf", archive, "-C", folder, member});
    if (!tar.waitForFinished(120000) || tar.exitCode() != 0)
        return QString();
    return QDir(folder).filePath(member);
}
